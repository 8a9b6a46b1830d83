// Deleted-file and formatted scans of a FAT32 volume whose metadata the input rewrites.
#include "ScanFAT32.h"
#include "VolumeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return RunVolumeFuzz<ScanFAT32>("fat32", [](const std::vector<uint8_t>&) { return HeadRegion(4 << 20); }, data, size);
}
