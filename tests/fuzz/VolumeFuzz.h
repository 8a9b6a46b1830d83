#pragma once
// One volume scanner run over a fixture image with a fuzz input laid over its metadata: the
// input's first byte picks the deleted-file or the formatted scan, the rest are the patches.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FuzzDevice.h"
#include "NSScanDelegate.h"

class CountingDelegate : public NSScanDelegate {
 public:
  void ScanDeleteFileData(const NSDeletedFileModel& record) override {
    // Touch every text so a record built from a bad name or path shows up under the sanitizers.
    bytes += record.JsonData().size();
  }
  void ScanDeepFileData(NSDeepScanFileModel record) override { bytes += record.JsonData().size(); }
  void ScanProgress(uint64_t, uint64_t, const std::optional<std::string>&) override {}
  void ScanComplete() override {}
  void ScanFailure(const std::optional<std::string>&) override {}
  uint64_t bytes = 0;
};

// The first `head` bytes, where boot sectors, tables and the first folders of a small volume lie.
inline std::vector<OverlayDevice::Region> HeadRegion(uint64_t head) { return {{0, head}}; }

// `deviceBytes` (0: all) cuts the device short of the image: the formatted sweep then reads the
// clusters that hold the volume's folders and files, not the empty ones after them.
template <class Scanner, class Regions>
int RunVolumeFuzz(const char* fixture, Regions regionsOf, const uint8_t* data, size_t size, uint64_t deviceBytes = 0) {
  static std::unique_ptr<OverlayDevice> device = [&] {
    std::vector<uint8_t> base = LoadFixtureImage(fixture, deviceBytes);
    if (base.empty()) std::abort();
    auto regions = regionsOf(base);
    return std::make_unique<OverlayDevice>(std::move(base), std::move(regions));
  }();
  if (size == 0) return 0;
  device->Apply(data + 1, size - 1);
  CountingDelegate delegate;
  Scanner scanner;
  scanner.delegate = &delegate;
  const std::string root = "/media/fuzz/";
  if (data[0] & 1) {
    if constexpr (requires { scanner.formattedScan(device->BsdName(), root); }) {
      scanner.formattedScan(device->BsdName(), root);
    } else {
      scanner.formattedScan(device->BsdName());
    }
  } else {
    scanner.scan(device->BsdName(), root, root);
  }
  return 0;
}
