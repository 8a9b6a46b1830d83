/*
 * Prepare lays out the parts of one window, Arrived filters each into its own slot, and PartsFor
 * hands the slots over when first position and step match.
 */
#include "CWindowPrefilter.h"

#include "SuperRecTypes.h"

#include <algorithm>

void CWindowPrefilter::Prepare(const CSignStartTable& table, int64_t first, uint32_t firstInWindow, uint32_t step,
                               size_t windowBytes, size_t partBytes) {
  m_Table = step > 0 && partBytes > 0 ? &table : nullptr;
  m_First = first;
  m_FirstInWindow = firstInWindow;
  m_Step = step;
  m_PartBytes = partBytes;
  const size_t parts = partBytes > 0 ? (windowBytes + partBytes - 1) / partBytes : 0;
  m_Parts.resize(parts);
  // resize keeps existing parts, so a flag left set would pass off an earlier window's positions
  // as this one's.
  for (Part& part : m_Parts) part.ready = false;
}

void CWindowPrefilter::Arrived(const uint8_t* window, size_t from, size_t len) {
  if (m_Table == nullptr || from % m_PartBytes != 0) return;
  const size_t index = from / m_PartBytes;
  if (index >= m_Parts.size()) return;
  Part& part = m_Parts[index];
  part.passed.clear();
  // Positions whose whole probe lies inside [from, from + len).
  const uint64_t firstAt = m_FirstInWindow;
  // Rounded up to the first position at or after from: with firstAt 100, step 512 and from 262144
  // this gives 512, at byte 262244.
  const uint64_t begin = from <= firstAt ? 0 : (from - firstAt + m_Step - 1) / m_Step;
  uint64_t end = begin;
  if (from + len >= firstAt + kScanProbeBytes) end = (from + len - kScanProbeBytes - firstAt) / m_Step + 1;
  part.begin = static_cast<uint32_t>(begin);
  // When no probe fits, end can fall below begin; the range is then made empty.
  part.end = static_cast<uint32_t>(std::max(end, begin));
  const uint8_t* bytes = window + firstAt;
  for (uint32_t k = part.begin; k < part.end; ++k) {
    const uint32_t at = k * m_Step;
    if (m_Table->MayStart(bytes + at)) part.passed.push_back(at);
  }
  part.ready = true;
}

const std::vector<CWindowPrefilter::Part>* CWindowPrefilter::PartsFor(int64_t first, uint32_t step) const {
  if (m_Table == nullptr || first != m_First || step != m_Step) return nullptr;
  return &m_Parts;
}
