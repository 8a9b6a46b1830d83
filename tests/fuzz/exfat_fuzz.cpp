// Deleted-file and formatted scans of a ExFAT volume whose metadata the input rewrites.
#include "ScanExFAT.h"
#include "VolumeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return RunVolumeFuzz<ScanExFAT>("exfat", [](const std::vector<uint8_t>&) { return HeadRegion(4 << 20); }, data, size);
}
