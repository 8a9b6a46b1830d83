#pragma once
// Read-only handle on the raw device of a volume, shared by the FAT-family readers.
#include <cstddef>
#include <cstdint>
#include <string>

class CFatDevice {
 public:
  CFatDevice() = default;
  ~CFatDevice();
  CFatDevice(const CFatDevice&) = delete;
  CFatDevice& operator=(const CFatDevice&) = delete;

  // Opens the raw device of a BSD name ("/dev/r" + name through the device resolver).
  bool Open(const std::string& bsdName);
  void Close();
  bool IsOpen() const { return m_Fd >= 0; }
  // Bytes the device holds (0 when it is not open or cannot tell).
  uint64_t Size() const { return m_Size; }

  // Reads exactly len bytes at offset; false on any error or short read. A range of an image
  // file that is a hole (sparse, never written) is given as zeros without being read: a
  // formatted scan sweeps every cluster of a volume whose image may hold mostly holes.
  // zeros, when given: on entry whether the buffer holds only zeros already (a hole then
  // leaves it as it is), on return whether it holds only zeros because the range is a hole.
  bool ReadAt(uint64_t offset, void* buffer, size_t len, bool* zeros = nullptr) const;
  // True when the whole range lies inside the device and is a hole of its file; ranges
  // shorter than kHoleTestBytes are not asked about (reading them costs less than asking).
  bool HoleAt(uint64_t offset, size_t len) const;
  static constexpr size_t kHoleTestBytes = 64 * 1024;
  // Reads as many of len bytes as the device returns; answers the count read.
  size_t ReadUpTo(uint64_t offset, void* buffer, size_t len) const;

 private:
  int m_Fd = -1;
  uint64_t m_Size = 0;
  // The last hole found, [start, end): a sweep asks about one window after the other, and one
  // answer of the system covers the windows of a whole hole.
  mutable uint64_t m_HoleStart = 0;
  mutable uint64_t m_HoleEnd = 0;
};
