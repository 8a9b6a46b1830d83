// Deleted-file and formatted scans of a ExFAT volume whose metadata the input rewrites.
#include "ScanExFAT.h"
#include "VolumeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The device ends with the fuzzed head, past the fixture's folders and files: the formatted
  // sweep then skips only the empty clusters behind them.
  constexpr uint64_t kHead = 4 << 20;
  return RunVolumeFuzz<ScanExFAT>(
      "exfat", [](const std::vector<uint8_t>&) { return HeadRegion(kHead); }, data, size, kHead);
}
