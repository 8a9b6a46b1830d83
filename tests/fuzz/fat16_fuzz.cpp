// Deleted-file and formatted scans of a FAT16 volume whose metadata the input rewrites.
#include "ScanFAT16.h"
#include "VolumeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return RunVolumeFuzz<ScanFAT16>("fat16", [](const std::vector<uint8_t>&) { return HeadRegion(4 << 20); }, data, size);
}
