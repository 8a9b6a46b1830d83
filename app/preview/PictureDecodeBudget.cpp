#include "PictureDecodeBudget.h"

ReaderBudget& PictureDecodeBudget() {
  // Never destroyed: a decode on the thread pool may end as the process exits.
  static ReaderBudget* budget = new ReaderBudget(kPictureDecodeBudgetMiB * 1024 * 1024);
  return *budget;
}
