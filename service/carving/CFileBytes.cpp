#include "CFileBytes.h"

#include "ByteOrder.h"
#include "CDiskMappingPointer.h"

#include <algorithm>
#include <cstring>

CFileBytes::CFileBytes(CDiskMappingPointer& reader, int64_t window) : m_Reader(reader) {
  const int64_t start = reader.m_Base + reader.m_Pos;
  m_Start = start > 0 ? static_cast<uint64_t>(start) : 0;
  const uint64_t device = reader.m_DiskSize > 0 ? static_cast<uint64_t>(reader.m_DiskSize) : 0;
  m_Remaining = device > m_Start ? device - m_Start : 0;
  if (window <= 0) window = reader.m_ReadBlockBytes;
  m_Window = window > 0 ? static_cast<uint64_t>(window) : 0;
}

void CFileBytes::Copy(uint64_t off, uint8_t* dst, size_t len) {
  if (len == 0) return;
  if (off >= m_Remaining) {
    std::memset(dst, 0, len);
    return;
  }
  const int64_t at = static_cast<int64_t>(m_Start + off);
  // Move the window onto the bytes first (no read when it already serves them), so that
  // the copy comes from memory and a walk reads the device one window at a time.
  m_Reader.SetDiskPointer(at);
  m_Reader.CopyBytes(at, dst, len);
}

uint64_t CFileBytes::Find(uint64_t from, uint64_t end, uint8_t value) {
  end = std::min(end, m_Remaining);
  // After SetDiskPointer the window holds at least half a window from the position on.
  const uint64_t half = std::max<int64_t>(m_Reader.m_ReadBlockBytes / 2, 1);
  while (from < end) {
    const int64_t at = static_cast<int64_t>(m_Start + from);
    size_t span = static_cast<size_t>(std::min(end - from, half));
    m_Reader.SetDiskPointer(at);
    const uint8_t* bytes = m_Reader.WindowBytes(at, span);
    if (bytes == nullptr) {
      span = std::min(span, kCacheBytes);
      bytes = Peek(from, span);
    }
    if (const void* hit = std::memchr(bytes, value, span))
      return from + static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - bytes);
    from += span;
  }
  return end;
}

const uint8_t* CFileBytes::Peek(uint64_t off, size_t len) {
  if (off < m_CacheOff || off - m_CacheOff > m_CacheLen || len > m_CacheLen - (off - m_CacheOff)) {
    Copy(off, m_Cache, kCacheBytes);
    m_CacheOff = off;
    m_CacheLen = kCacheBytes;
  }
  return m_Cache + (off - m_CacheOff);
}

uint8_t CFileBytes::U8(uint64_t off) { return *Peek(off, 1); }

uint16_t CFileBytes::Be16(uint64_t off) { return static_cast<uint16_t>(LoadBe(Peek(off, 2), 2)); }

uint32_t CFileBytes::Be32(uint64_t off) { return static_cast<uint32_t>(LoadBe(Peek(off, 4), 4)); }

uint16_t CFileBytes::Le16(uint64_t off) { return static_cast<uint16_t>(LoadLe(Peek(off, 2), 2)); }

uint32_t CFileBytes::Le32(uint64_t off) { return static_cast<uint32_t>(LoadLe(Peek(off, 4), 4)); }
