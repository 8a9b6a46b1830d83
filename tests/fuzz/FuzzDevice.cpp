#include "FuzzDevice.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "FixtureImages.h"

FuzzDevice::FuzzDevice() {
  fd_ = memfd_create("mirendale-fuzz-device", MFD_CLOEXEC);
  if (fd_ < 0) {
    std::perror("memfd_create");
    std::abort();
  }
  name_ = std::to_string(fd_);
  ::setenv("MIRENDALE_DEVICE_DIR", "/proc/self/fd", 1);
}

FuzzDevice::~FuzzDevice() {
  if (fd_ >= 0) ::close(fd_);
}

void FuzzDevice::Assign(const uint8_t* data, size_t size) {
  if (::ftruncate(fd_, 0) != 0 || ::ftruncate(fd_, static_cast<off_t>(size)) != 0) std::abort();
  size_ = size;
  Patch(0, data, size);
}

void FuzzDevice::Patch(uint64_t offset, const uint8_t* data, size_t size) {
  if (offset >= size_) return;
  size = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(offset + done));
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
}

OverlayDevice::OverlayDevice(std::vector<uint8_t> base, std::vector<Region> regions)
    : base_(std::move(base)), regions_(std::move(regions)) {
  for (Region& region : regions_) {
    region.offset = std::min<uint64_t>(region.offset, base_.size());
    region.length = std::min<uint64_t>(region.length, base_.size() - region.offset);
    regionsLength_ += region.length;
  }
  device_.Assign(base_.data(), base_.size());
}

void OverlayDevice::Restore() {
  for (const Region& region : dirty_) device_.Patch(region.offset, base_.data() + region.offset, region.length);
  dirty_.clear();
}

void OverlayDevice::Apply(const uint8_t* input, size_t size) {
  Restore();
  if (regionsLength_ == 0) return;
  size_t at = 0;
  while (at + 5 <= size) {
    uint64_t position = (uint64_t{input[at]} | uint64_t{input[at + 1]} << 8 | uint64_t{input[at + 2]} << 16 |
                         uint64_t{input[at + 3]} << 24) %
                        regionsLength_;
    const size_t length = std::min<size_t>(input[at + 4], size - at - 5);
    const uint8_t* bytes = input + at + 5;
    at += 5 + length;
    for (const Region& region : regions_) {
      if (position < region.length) {
        const uint64_t offset = region.offset + position;
        const uint64_t clipped = std::min<uint64_t>(length, base_.size() - offset);
        device_.Patch(offset, bytes, static_cast<size_t>(clipped));
        dirty_.push_back({offset, clipped});
        break;
      }
      position -= region.length;
    }
  }
}

std::vector<uint8_t> LoadFixtureImage(const std::string& name) {
  const std::string path = UnpackFixtureImage(name);
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
