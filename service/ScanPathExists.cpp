/*
 * Any stat failure, denied access included, counts as a missing path.
 */
#include "ScanPathExists.h"

#include <sys/stat.h>

bool ScanPathExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}
