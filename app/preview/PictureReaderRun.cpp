#include "PictureReaderRun.h"

PictureReaderRun& CurrentPictureReaderRun() {
  // Never destroyed: a tile's decode may still run as the process exits.
  static PictureReaderRun* run = new PictureReaderRun(
      [](const PictureReaderRequest& request, const PictureByteReader& read) {
        return ReadInPictureReader(request, read);
      });
  return *run;
}
