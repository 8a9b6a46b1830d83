#pragma once
// A device the readers open by name like any device: a file alone in a private folder, which
// becomes the device folder (in memory where /dev/shm is at hand).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class FuzzDevice {
 public:
  FuzzDevice();
  ~FuzzDevice();
  FuzzDevice(const FuzzDevice&) = delete;
  FuzzDevice& operator=(const FuzzDevice&) = delete;

  // Replaces the device's bytes.
  void Assign(const uint8_t* data, size_t size);
  // Writes bytes at an offset inside the device (clipped to its end).
  void Patch(uint64_t offset, const uint8_t* data, size_t size);
  uint64_t Size() const { return size_; }
  // The name to scan it by; MIRENDALE_DEVICE_DIR is set to the folder that resolves it.
  const std::string& BsdName() const { return name_; }
  // Its path, for readers that take one.
  std::string Path() const { return folder_ + "/" + name_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string folder_;
  std::string name_ = "device";
};

// A span of an image that holds metadata.
struct ImageRegion {
  uint64_t offset;
  uint64_t length;
};

// A fuzz input read as a list of patches [u32 le offset][u8 length][length bytes]; offsets fall,
// modulo their total length, into the image's regions. Regions must lie inside the image;
// `write(offset, bytes, length)` gets each patch clipped to the image's end.
template <class Write>
void ForEachPatch(const std::vector<ImageRegion>& regions, uint64_t imageSize, const uint8_t* input, size_t size,
                  Write write) {
  uint64_t total = 0;
  for (const ImageRegion& region : regions) total += region.length;
  if (total == 0) return;
  size_t at = 0;
  while (at + 5 <= size) {
    uint64_t position = (uint64_t{input[at]} | uint64_t{input[at + 1]} << 8 | uint64_t{input[at + 2]} << 16 |
                         uint64_t{input[at + 3]} << 24) %
                        total;
    const size_t length = input[at + 4] < size - at - 5 ? input[at + 4] : size - at - 5;
    const uint8_t* bytes = input + at + 5;
    at += 5 + length;
    for (const ImageRegion& region : regions) {
      if (position < region.length) {
        const uint64_t offset = region.offset + position;
        const uint64_t room = imageSize - offset;
        write(offset, bytes, static_cast<size_t>(length < room ? length : room));
        break;
      }
      position -= region.length;
    }
  }
}

// A base image with a fuzz input laid over it as patches (see ForEachPatch). Every input starts
// from the pristine base.
class OverlayDevice {
 public:
  using Region = ImageRegion;
  OverlayDevice(std::vector<uint8_t> base, std::vector<Region> regions);

  void Apply(const uint8_t* input, size_t size);
  const std::string& BsdName() const { return device_.BsdName(); }
  uint64_t Size() const { return device_.Size(); }

 private:
  void Restore();

  std::vector<uint8_t> base_;
  std::vector<Region> regions_;
  std::vector<Region> dirty_;
  FuzzDevice device_;
};

// The unpacked bytes of a committed fixture image, at most `maxBytes` of them (0: all); empty when
// it cannot be read.
std::vector<uint8_t> LoadFixtureImage(const std::string& name, uint64_t maxBytes = 0);
