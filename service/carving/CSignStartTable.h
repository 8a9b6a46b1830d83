#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

// Which bytes may stand at a scan position where a file starts, gathered from every handler's
// signatures: a position whose bytes fit no signature is rejected with a few table look-ups per
// signature offset, before any handler is asked.
class CSignStartTable {
 public:
  // A signature: `length` bytes (at least one) at `offset` from the file's first byte. Bytes
  // beyond the probe (kScanProbeBytes) can never match and are left out.
  void Add(uint32_t offset, const uint8_t* bytes, uint32_t length);
  // Some file may start at any position: nothing is rejected any longer.
  void AddAny() { m_Any = true; }
  void Clear();
  // One past the last probe byte MayStart may look at (0 when it looks at none).
  uint32_t Reach() const { return m_Any || m_Filters.empty() ? 0 : m_Filters.back().offset + 2; }

  // probe: kScanProbeBytes bytes at the position. False only when no signature fits them.
  bool MayStart(const uint8_t* probe) const {
    if (m_Any) return true;
    // Most positions fail every offset, so all offsets are usually looked at: the first-byte
    // filters (32 bytes each) stay in the first-level cache and turn away nearly every byte;
    // only a byte that passes costs a look into its offset's larger pair set.
    for (size_t i = 0; i < m_Filters.size(); ++i) {
      const Filter& filter = m_Filters[i];
      const uint8_t first = probe[filter.offset];
      if ((filter.firsts[first >> 6] >> (first & 63) & 1) == 0) continue;
      if (m_Pairs[i][static_cast<size_t>(first) << 8 | probe[filter.offset + 1]]) return true;
    }
    return false;
  }

 private:
  struct Filter {
    uint32_t offset = 0;
    uint64_t firsts[4] = {};  // bit b: some signature at `offset` starts with byte b
  };
  size_t At(uint32_t offset);
  void Set(size_t at, uint8_t first, uint8_t second);

  // Parallel, ascending by offset (offset 0 first); the pairs hold the two bytes at the
  // offset as one index, first byte high.
  std::vector<Filter> m_Filters;
  std::vector<std::bitset<65536>> m_Pairs;
  bool m_Any = false;
};
