#pragma once

// Bounded reads for the format modules' checks. A check may look further than the bytes it was
// given (some formats keep their key fields past the 256 bytes of a header probe); such reads
// give zeros, never memory outside the buffer.

#include "ByteOrder.h"
#include "FormatModule.h"

#include <cstdint>
#include <cstring>
#include <string_view>

class ModuleBytes {
 public:
  ModuleBytes(const unsigned char* data, uint64_t size) : m_Data(data), m_Size(size) {}

  uint64_t Size() const { return m_Size; }
  bool Fits(uint64_t off, uint64_t len) const { return len <= m_Size && off <= m_Size - len; }

  uint8_t U8(uint64_t off) const { return off < m_Size ? m_Data[off] : 0; }
  uint64_t Be(uint64_t off, size_t bytes) const {
    if (Fits(off, bytes)) return LoadBe(m_Data + off, bytes);
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value = value << 8 | U8(off + i);
    return value;
  }
  uint64_t Le(uint64_t off, size_t bytes) const {
    if (Fits(off, bytes)) return LoadLe(m_Data + off, bytes);
    uint64_t value = 0;
    for (size_t i = bytes; i > 0; --i) value = value << 8 | U8(off + i - 1);
    return value;
  }
  uint16_t Be16(uint64_t off) const { return static_cast<uint16_t>(Be(off, 2)); }
  uint32_t Be32(uint64_t off) const { return static_cast<uint32_t>(Be(off, 4)); }
  uint16_t Le16(uint64_t off) const { return static_cast<uint16_t>(Le(off, 2)); }
  uint32_t Le32(uint64_t off) const { return static_cast<uint32_t>(Le(off, 4)); }
  uint64_t Le64(uint64_t off) const { return Le(off, 8); }

  // The bytes at off equal the given ones (past the buffer they compare with zeros).
  bool Equals(uint64_t off, const void* bytes, size_t len) const {
    if (Fits(off, len)) return std::memcmp(m_Data + off, bytes, len) == 0;
    const auto* want = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < len; ++i)
      if (U8(off + i) != want[i]) return false;
    return true;
  }
  bool Equals(uint64_t off, std::string_view text) const { return Equals(off, text.data(), text.size()); }
  bool Printable(uint64_t off, uint64_t len) const;
  bool Zero(uint64_t off, uint64_t len) const {
    for (uint64_t i = 0; i < len; ++i)
      if (U8(off + i) != 0) return false;
    return true;
  }
  // First start in [from, to) where the text stands whole inside the buffer, or -1.
  int64_t Find(std::string_view text, uint64_t from, uint64_t to) const {
    for (uint64_t at = from; at < to && Fits(at, text.size()); ++at)
      if (std::memcmp(m_Data + at, text.data(), text.size()) == 0) return static_cast<int64_t>(at);
    return -1;
  }

 private:
  const unsigned char* m_Data;
  uint64_t m_Size;
};

// C-locale printable: codes 20 to 7E.
inline bool IsPrintable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }

inline bool ModuleBytes::Printable(uint64_t off, uint64_t len) const {
  for (uint64_t i = 0; i < len; ++i)
    if (!IsPrintable(U8(off + i))) return false;
  return true;
}

// Where file offset expected_size lies in a data check's view (second half at file_size).
inline int64_t ViewIndex(const file_recovery& record, unsigned int buffer_size) {
  return static_cast<int64_t>(record.expected_size) - static_cast<int64_t>(record.file_size) + buffer_size / 2;
}

// One step of a block walk: the block's whole length, 0 when its marker is wrong (the file ends
// before it); last marks the file's final block (the file ends after it).
struct BlockStep {
  uint64_t length = 0;
  bool last = false;
};

// The frame of the block walks: from file offset expected_size, while a block's first
// header_bytes lie in the view, step(view, index) tells how the file goes on there.
template <typename Step>
data_check_t walk_blocks(const unsigned char* buffer, unsigned int buffer_size, file_recovery* record,
                         unsigned int header_bytes, Step step) {
  const ModuleBytes view(buffer, buffer_size);
  for (;;) {
    const int64_t at = ViewIndex(*record, buffer_size);
    if (at < 0 || at + header_bytes >= buffer_size) return data_check_continue;
    const BlockStep block = step(view, static_cast<uint64_t>(at));
    if (block.length == 0) return data_check_stop;
    record->expected_size += block.length;
    if (block.last) return data_check_stop;
  }
}

// The walks whose records carry no end mark: length(view, index) gives a record's whole length,
// or 0 when its marker is wrong.
template <typename Length>
data_check_t walk_records(const unsigned char* buffer, unsigned int buffer_size, file_recovery* record,
                          unsigned int header_bytes, Length length) {
  return walk_blocks(buffer, buffer_size, record, header_bytes,
                     [&](const ModuleBytes& view, uint64_t at) { return BlockStep{length(view, at)}; });
}

// Text formats that end with a fixed mark: the file ends right after the mark's first whole
// occurrence; a mark across the view's middle is found when the second half arrives.
data_check_t find_end_mark(const unsigned char* buffer, unsigned int buffer_size, file_recovery* record,
                           std::string_view mark);
