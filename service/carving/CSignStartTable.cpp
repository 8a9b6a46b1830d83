#include "CSignStartTable.h"

#include "SuperRecTypes.h"

#include <algorithm>

size_t CSignStartTable::At(uint32_t offset) {
  auto it = std::lower_bound(m_Filters.begin(), m_Filters.end(), offset,
                             [](const Filter& entry, uint32_t wanted) { return entry.offset < wanted; });
  const auto at = static_cast<size_t>(it - m_Filters.begin());
  if (it == m_Filters.end() || it->offset != offset) {
    Filter added;
    added.offset = offset;
    m_Filters.insert(it, added);
    m_Pairs.insert(m_Pairs.begin() + static_cast<std::ptrdiff_t>(at), std::bitset<65536>{});
  }
  return at;
}

void CSignStartTable::Set(size_t at, uint8_t first, uint8_t second) {
  m_Filters[at].firsts[first >> 6] |= uint64_t{1} << (first & 63);
  m_Pairs[at].set(static_cast<size_t>(first) << 8 | second);
}

void CSignStartTable::Add(uint32_t offset, const uint8_t* bytes, uint32_t length) {
  if (bytes == nullptr || length == 0 || offset >= kScanProbeBytes || length > kScanProbeBytes - offset) return;
  if (offset + 1 < kScanProbeBytes && length >= 2) {
    Set(At(offset), bytes[0], bytes[1]);
    return;
  }
  // One byte known: every byte may follow it, or, at the probe's last byte, precede it.
  const bool last = offset + 1 == kScanProbeBytes;
  const size_t at = At(last ? offset - 1 : offset);
  for (size_t other = 0; other < 256; ++other) {
    const auto any = static_cast<uint8_t>(other);
    if (last)
      Set(at, any, bytes[0]);
    else
      Set(at, bytes[0], any);
  }
}

void CSignStartTable::Clear() {
  m_Filters.clear();
  m_Pairs.clear();
  m_Any = false;
}
