/*
 * Builds the tables that MayStart reads. Add reduces a signature to its first two bytes at its
 * offset, At finds or makes that offset's entries, and Set marks the pair as plain or guarded.
 * Confirmed and AllZero settle the probes the tables alone cannot. Adding changes the vectors in
 * place, so it has to be finished before other threads ask.
 */
#include "CSignStartTable.h"

#include "SuperRecTypes.h"

#include <algorithm>
#include <cstring>

size_t CSignStartTable::At(uint32_t offset) {
  // The insertion point keeps the offsets ascending, which Reach relies on when it takes the last
  // one. The three vectors get their new entry at the same index, since they are read in parallel.
  auto it = std::lower_bound(m_Filters.begin(), m_Filters.end(), offset,
                             [](const Filter& entry, uint32_t wanted) { return entry.offset < wanted; });
  const auto at = static_cast<size_t>(it - m_Filters.begin());
  if (it == m_Filters.end() || it->offset != offset) {
    Filter added;
    added.offset = offset;
    m_Filters.insert(it, added);
    m_Pairs.insert(m_Pairs.begin() + static_cast<std::ptrdiff_t>(at), std::bitset<65536>{});
    m_Guards.insert(m_Guards.begin() + static_cast<std::ptrdiff_t>(at), std::vector<uint8_t>{});
  }
  return at;
}

void CSignStartTable::Set(size_t at, uint8_t first, uint8_t second, uint8_t guard) {
  // For the bytes 0x50 0x4B this sets bit 16 of word 1 (80 = 64 + 16), and the pair is 0x504B.
  m_Filters[at].firsts[first >> 6] |= uint64_t{1} << (first & 63);
  const size_t pair = static_cast<size_t>(first) << 8 | second;
  if (guard == 0) {
    m_Pairs[at].set(pair);
    return;
  }
  std::vector<uint8_t>& guards = m_Guards[at];
  // The 64 KB table is made only for an offset that has a guarded signature.
  if (guards.empty()) guards.assign(size_t{1} << 16, 0);
  guards[pair] |= guard;
}

bool CSignStartTable::Confirmed(const uint8_t* probe, uint8_t guards) const {
  for (size_t i = 0; i < m_Confirms.size(); ++i)
    if ((guards >> i & 1) != 0 && m_Confirms[i].accepts(m_Confirms[i].context, probe)) return true;
  return false;
}

bool CSignStartTable::AllZero(const uint8_t* probe) {
  uint64_t any = 0;
  // Reads whole 8-byte words, so kScanProbeBytes must be a multiple of 8.
  for (uint32_t at = 0; at < kScanProbeBytes; at += sizeof any) {
    uint64_t word = 0;
    std::memcpy(&word, probe + at, sizeof word);
    any |= word;
  }
  return any == 0;
}

void CSignStartTable::Add(uint32_t offset, const uint8_t* bytes, uint32_t length, Confirm confirm) {
  // The length is compared with what is left after the offset, as offset + length could wrap.
  if (bytes == nullptr || length == 0 || offset >= kScanProbeBytes || length > kScanProbeBytes - offset) return;
  uint8_t guard = 0;
  if (confirm.accepts != nullptr) {
    auto known = std::find(m_Confirms.begin(), m_Confirms.end(), confirm);
    // Equal confirmations share one bit of the guard byte. When all eight bits are taken, guard
    // stays 0 and the signature is entered as a plain one.
    if (known == m_Confirms.end() && m_Confirms.size() < kMostConfirms) known = m_Confirms.insert(known, confirm);
    if (known != m_Confirms.end()) guard = static_cast<uint8_t>(1u << (known - m_Confirms.begin()));
  }
  // A signature of zeros lets a probe of zeros through, unless its confirmation refuses one.
  if (!m_ZeroSignature && std::all_of(bytes, bytes + length, [](uint8_t b) { return b == 0; })) {
    static constexpr uint8_t kZeros[kScanProbeBytes] = {};
    m_ZeroSignature = guard == 0 || confirm.accepts(confirm.context, kZeros);
  }
  if (offset + 1 < kScanProbeBytes && length >= 2) {
    Set(At(offset), bytes[0], bytes[1], guard);
    return;
  }
  // One byte known: every byte may follow it, or, at the probe's last byte, precede it.
  const bool last = offset + 1 == kScanProbeBytes;
  // The pair for the probe's last byte starts one byte earlier, so that its second byte is still
  // inside the probe.
  const size_t at = At(last ? offset - 1 : offset);
  for (size_t other = 0; other < 256; ++other) {
    const auto any = static_cast<uint8_t>(other);
    if (last)
      Set(at, any, bytes[0], guard);
    else
      Set(at, bytes[0], any, guard);
  }
}

void CSignStartTable::Clear() {
  m_Filters.clear();
  m_Pairs.clear();
  m_Guards.clear();
  m_Confirms.clear();
  m_Any = false;
  m_ZeroSignature = false;
}
