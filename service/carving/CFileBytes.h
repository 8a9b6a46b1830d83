#pragma once

#include <cstddef>
#include <cstdint>

class CDiskMappingPointer;

// A candidate file's bytes, counted from its first byte (the reader's current absolute position).
// Every read goes through the reader's bounded copy: bytes past the device end read as zero. The
// reader's window follows the reads, so long walks cost one device read per window.
class CFileBytes {
 public:
  // window: the scan's window, or 0 for the reader's.
  CFileBytes(CDiskMappingPointer& reader, int64_t window);

  // Bytes from the file's first byte to the device end.
  uint64_t Remaining() const { return m_Remaining; }
  // True when [off, off + len) lies on the device.
  bool OnDevice(uint64_t off, uint64_t len) const { return len <= m_Remaining && off <= m_Remaining - len; }
  // The reader's window length; some handlers bound their work by it.
  uint64_t Window() const { return m_Window; }

  void Copy(uint64_t off, uint8_t* dst, size_t len);
  // The first offset in [from, end) whose byte is `value`, or `end`; only device bytes are
  // searched (`end` is clamped to the device end). Searches the reader's window in place, half
  // a window at a time.
  uint64_t Find(uint64_t from, uint64_t end, uint8_t value);
  uint8_t U8(uint64_t off);
  uint16_t Be16(uint64_t off);
  uint32_t Be32(uint64_t off);
  uint16_t Le16(uint64_t off);
  uint32_t Le32(uint64_t off);

 private:
  const uint8_t* Peek(uint64_t off, size_t len);

  CDiskMappingPointer& m_Reader;
  uint64_t m_Start = 0;
  uint64_t m_Remaining = 0;
  uint64_t m_Window = 0;
  static constexpr size_t kCacheBytes = 4096;
  uint8_t m_Cache[kCacheBytes];
  uint64_t m_CacheOff = 0;
  size_t m_CacheLen = 0;
};
