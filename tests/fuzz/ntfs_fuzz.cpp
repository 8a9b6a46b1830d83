// Deleted-file and formatted scans of an NTFS volume whose boot sector and MFT the input rewrites.
#include "ScanNTFS.h"
#include "VolumeFuzz.h"

namespace {
std::vector<OverlayDevice::Region> NtfsRegions(const std::vector<uint8_t>& image) {
  std::vector<OverlayDevice::Region> regions = HeadRegion(1 << 20);
  if (image.size() < 512) return regions;
  auto le = [&](size_t at, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | image[at + i];
    return value;
  };
  const uint64_t cluster = le(0x0B, 2) * le(0x0D, 1);
  const uint64_t mft = le(0x30, 8);
  if (cluster != 0 && mft < image.size() / cluster) regions.push_back({mft * cluster, 1 << 20});
  return regions;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return RunVolumeFuzz<ScanNTFS>("ntfs", NtfsRegions, data, size);
}
