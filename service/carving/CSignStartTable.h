#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

// Which bytes may stand at a scan position where a file starts, gathered from every handler's
// signatures: a position whose bytes fit no signature is rejected with one table look-up per
// signature offset (almost always one), before any handler is asked.
class CSignStartTable {
 public:
  // A signature: `length` bytes (at least one) at `offset` from the file's first byte. Bytes
  // beyond the probe (kScanProbeBytes) can never match and are left out.
  void Add(uint32_t offset, const uint8_t* bytes, uint32_t length);
  // Some file may start at any position: nothing is rejected any longer.
  void AddAny() { m_Any = true; }
  void Clear();

  // probe: kScanProbeBytes bytes at the position. False only when no signature fits them.
  bool MayStart(const uint8_t* probe) const {
    if (m_Any) return true;
    for (const Offset& at : m_Offsets)
      if (at.pairs[static_cast<size_t>(probe[at.offset]) << 8 | probe[at.offset + 1]]) return true;
    return false;
  }

 private:
  // The two bytes at `offset` as one index: first byte high.
  struct Offset {
    uint32_t offset = 0;
    std::bitset<65536> pairs;
  };
  Offset& At(uint32_t offset);

  std::vector<Offset> m_Offsets;  // ascending; offset 0 first
  bool m_Any = false;
};
