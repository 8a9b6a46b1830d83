/*
 * Serves the extension's block reads from a device or image file: Open keeps the descriptor and
 * size of one disk, and ReadBlock copies fixed-size blocks from it until the next Open or the
 * destructor closes it.
 */
#include "KextStandIn.h"
#include "RawDevice.h"

#include <algorithm>
#include <cstring>

#include <unistd.h>

namespace iokit {
namespace {

class DeviceBlockSource final : public KextBlockSource {
 public:
  ~DeviceBlockSource() override { Close(); }

  std::optional<uint64_t> Open(const std::string& bsdName) override {
    // Closed first, so a failed open leaves no disk open rather than the previous one.
    Close();
    const int fd = OpenDeviceByName(bsdName);
    if (fd < 0) return std::nullopt;
    const auto geometry = QueryDeviceGeometry(fd);
    if (!geometry) {
      ::close(fd);
      return std::nullopt;
    }
    fd_ = fd;
    size_ = static_cast<uint64_t>(geometry->size);
    return size_;
  }

  bool ReadBlock(uint64_t offset, uint8_t* block) override {
    if (fd_ < 0 || block == nullptr || offset >= size_) return false;
    // On a 10000-byte disk, offset 8192 wants 1808 bytes, and the other 2288 are zeroed below.
    const uint64_t wanted = std::min<uint64_t>(kKextBlockBytes, size_ - offset);
    const int64_t got = ReadFullAt(fd_, block, wanted, static_cast<int64_t>(offset));
    if (got < 0 || static_cast<uint64_t>(got) != wanted) return false;
    std::memset(block + wanted, 0, kKextBlockBytes - wanted);
    return true;
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
  }

  int fd_ = -1;
  uint64_t size_ = 0;
};

}  // namespace

std::unique_ptr<KextBlockSource> MakeDeviceBlockSource() { return std::make_unique<DeviceBlockSource>(); }

}  // namespace iokit
