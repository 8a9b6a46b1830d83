#pragma once
// Little-endian field access on bytes read from a disk. Every access is checked
// against the buffer length so a damaged structure can never read past it.
#include <cstddef>
#include <cstdint>

namespace fatbytes {

// True when [off, off + len) lies inside a buffer of `size` bytes (written so it cannot wrap).
inline bool InRange(size_t size, size_t off, size_t len) { return !(len > size || off > size - len); }

inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t U64(const uint8_t* p) {
  return static_cast<uint64_t>(U32(p)) | (static_cast<uint64_t>(U32(p + 4)) << 32);
}

// Bounds-checked view; an access outside the buffer answers 0.
class ByteView {
 public:
  ByteView(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
  uint8_t u8(size_t off) const { return InRange(m_Size, off, 1) ? m_Data[off] : 0; }
  uint16_t u16le(size_t off) const { return InRange(m_Size, off, 2) ? U16(m_Data + off) : 0; }
  uint32_t u32le(size_t off) const { return InRange(m_Size, off, 4) ? U32(m_Data + off) : 0; }
  uint64_t u64le(size_t off) const { return InRange(m_Size, off, 8) ? U64(m_Data + off) : 0; }
  const uint8_t* data() const { return m_Data; }
  size_t size() const { return m_Size; }

 private:
  const uint8_t* m_Data;
  size_t m_Size;
};

inline bool IsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace fatbytes
