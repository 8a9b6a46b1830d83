/*
 * Puts a byte image into a real file in a temporary folder and exports that folder's path through
 * the environment. An overlay keeps the unmodified image in memory, writes each input's patches
 * over it and remembers their ranges, so going back costs only the patched bytes. Failed setup or
 * writes abort the process, while a fixture that can't be loaded comes back as an empty vector.
 */
#include "FuzzDevice.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "FixtureImages.h"

FuzzDevice::FuzzDevice() {
  // The readers open names only as the regular files or block devices they are, never through
  // a link such as /proc/self/fd/N, so the device is a real file.
  std::string pattern = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
  pattern += "/mirendale-fuzz-XXXXXX";
  // mkdtemp fills in the X's in place, so pattern holds the real folder name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  folder_ = pattern;
  fd_ = ::open(Path().c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    std::perror("open");
    std::abort();
  }
  ::setenv("MIRENDALE_DEVICE_DIR", folder_.c_str(), 1);
}

FuzzDevice::~FuzzDevice() {
  if (fd_ >= 0) ::close(fd_);
  ::unlink(Path().c_str());
  ::rmdir(folder_.c_str());
}

void FuzzDevice::Assign(const uint8_t* data, size_t size) {
  if (::ftruncate(fd_, 0) != 0 || ::ftruncate(fd_, static_cast<off_t>(size)) != 0) std::abort();
  // Must precede Patch, which clips to size_: growing from 4 to 10 bytes would otherwise write
  // only 4.
  size_ = size;
  Patch(0, data, size);
}

void FuzzDevice::Patch(uint64_t offset, const uint8_t* data, size_t size) {
  if (offset >= size_) return;
  // With size_ 100, offset 90 and size 20, 10 bytes are written, so a patch never grows the file.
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
    // Clamping the offset first keeps the subtraction below from wrapping: on 100 bytes, {120, 10}
    // becomes {100, 0}.
    region.offset = std::min<uint64_t>(region.offset, base_.size());
    region.length = std::min<uint64_t>(region.length, base_.size() - region.offset);
  }
  device_.Assign(base_.data(), base_.size());
}

void OverlayDevice::Restore() {
  for (const Region& region : dirty_) device_.Patch(region.offset, base_.data() + region.offset, region.length);
  dirty_.clear();
}

void OverlayDevice::Apply(const uint8_t* input, size_t size) {
  // Undoing the previous input first makes the device's contents independent of the order of
  // inputs.
  Restore();
  ForEachPatch(regions_, base_.size(), input, size, [this](uint64_t offset, const uint8_t* bytes, size_t length) {
    device_.Patch(offset, bytes, length);
    dirty_.push_back({offset, length});
  });
}

std::vector<uint8_t> LoadFixtureImage(const std::string& name, uint64_t maxBytes) {
  const std::string path = UnpackFixtureImage(name);
  if (path.empty()) return {};
  // One read: a byte-wise copy of a large image takes most of a short fuzzing run.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::streamoff size = in.tellg();
  if (!in || size <= 0) return {};
  // A maxBytes of 0 means no limit; otherwise only the image's beginning is kept.
  if (maxBytes != 0 && static_cast<uint64_t>(size) > maxBytes) size = static_cast<std::streamoff>(maxBytes);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return {};
  return bytes;
}
