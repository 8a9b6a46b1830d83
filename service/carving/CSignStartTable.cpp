#include "CSignStartTable.h"

#include "SuperRecTypes.h"

#include <algorithm>

CSignStartTable::Offset& CSignStartTable::At(uint32_t offset) {
  auto it = std::lower_bound(m_Offsets.begin(), m_Offsets.end(), offset,
                             [](const Offset& entry, uint32_t wanted) { return entry.offset < wanted; });
  if (it == m_Offsets.end() || it->offset != offset) {
    it = m_Offsets.insert(it, Offset{});
    it->offset = offset;
  }
  return *it;
}

void CSignStartTable::Add(uint32_t offset, const uint8_t* bytes, uint32_t length) {
  if (bytes == nullptr || length == 0 || offset >= kScanProbeBytes || length > kScanProbeBytes - offset) return;
  if (offset + 1 < kScanProbeBytes && length >= 2) {
    At(offset).pairs.set(static_cast<size_t>(bytes[0]) << 8 | bytes[1]);
    return;
  }
  // One byte known: every byte may follow it, or, at the probe's last byte, precede it.
  const bool last = offset + 1 == kScanProbeBytes;
  Offset& entry = At(last ? offset - 1 : offset);
  for (size_t other = 0; other < 256; ++other)
    entry.pairs.set(last ? other << 8 | bytes[0] : static_cast<size_t>(bytes[0]) << 8 | other);
}

void CSignStartTable::Clear() {
  m_Offsets.clear();
  m_Any = false;
}
