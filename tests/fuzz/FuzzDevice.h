#pragma once
// A device held in memory (a memfd) that the readers open by name like any device: the device
// folder is /proc/self/fd and the name is the descriptor's number.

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

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string name_;
};

// A base image with a fuzz input laid over it as patches. The input is a list of records
// [u32 le offset][u8 length][length bytes]; offsets fall, modulo their total length, into the
// image's regions that hold metadata. Every input starts from the pristine base.
class OverlayDevice {
 public:
  struct Region {
    uint64_t offset;
    uint64_t length;
  };
  OverlayDevice(std::vector<uint8_t> base, std::vector<Region> regions);

  void Apply(const uint8_t* input, size_t size);
  const std::string& BsdName() const { return device_.BsdName(); }
  uint64_t Size() const { return device_.Size(); }

 private:
  void Restore();

  std::vector<uint8_t> base_;
  std::vector<Region> regions_;
  uint64_t regionsLength_ = 0;
  std::vector<Region> dirty_;
  FuzzDevice device_;
};

// The unpacked bytes of a committed fixture image; empty when it cannot be read.
std::vector<uint8_t> LoadFixtureImage(const std::string& name);
