#pragma once

#include "ByteOrder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

// A file already in memory, read like CFileBytes reads a candidate on the device: bytes past the
// end read as zero, so a walk written once serves both.
class CMemoryBytes {
 public:
  CMemoryBytes(const uint8_t* data, uint64_t length) : m_Data(data), m_Length(data ? length : 0) {}

  uint64_t Remaining() const { return m_Length; }
  bool OnDevice(uint64_t off, uint64_t len) const { return len <= m_Length && off <= m_Length - len; }

  void Copy(uint64_t off, uint8_t* dst, size_t len) {
    if (len == 0) return;
    const size_t have = off < m_Length ? static_cast<size_t>(std::min<uint64_t>(len, m_Length - off)) : 0;
    if (have) std::memcpy(dst, m_Data + off, have);
    std::memset(dst + have, 0, len - have);
  }
  uint8_t U8(uint64_t off) { return Load<1>(off, false); }
  uint16_t Be16(uint64_t off) { return static_cast<uint16_t>(Load<2>(off, true)); }
  uint32_t Be32(uint64_t off) { return static_cast<uint32_t>(Load<4>(off, true)); }
  uint16_t Le16(uint64_t off) { return static_cast<uint16_t>(Load<2>(off, false)); }
  uint32_t Le32(uint64_t off) { return static_cast<uint32_t>(Load<4>(off, false)); }

 private:
  template <size_t N>
  uint64_t Load(uint64_t off, bool bigEndian) {
    uint8_t bytes[N];
    Copy(off, bytes, N);
    return bigEndian ? LoadBe(bytes, N) : LoadLe(bytes, N);
  }

  const uint8_t* m_Data;
  uint64_t m_Length;
};
