#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

// Which bytes may stand at a scan position where a file starts, gathered from every handler's
// signatures: a position whose bytes fit no signature is rejected with a few table look-ups per
// signature offset, before any handler is asked.
class CSignStartTable {
 public:
  // Asked about a probe whose bytes fit signatures it guards and no others: false only when none
  // of their owners would accept a file there. Reads nothing but the probe; any thread may ask.
  struct Confirm {
    bool (*accepts)(const void* context, const uint8_t* probe);
    const void* context;
    bool operator==(const Confirm&) const = default;
  };
  // A few confirmations at most; a signature beyond them stands unguarded.
  static constexpr size_t kMostConfirms = 8;

  // A signature: `length` bytes (at least one) at `offset` from the file's first byte. Bytes
  // beyond the probe (kScanProbeBytes) can never match and are left out. A signature with a
  // confirmation lets a position through only when the confirmation accepts it: a signature of
  // one byte then no longer lets through every position that starts with that byte.
  // A probe of zeros passes only when some signature is all zeros and, if guarded, its
  // confirmation accepts zeros (asked once, here).
  void Add(uint32_t offset, const uint8_t* bytes, uint32_t length, Confirm confirm = {});
  // Some file may start at any position: nothing is rejected any longer.
  void AddAny() { m_Any = true; }
  void Clear();
  // One past the last probe byte the pairs look at (0 when none); a confirmation may read more.
  uint32_t Reach() const { return m_Any || m_Filters.empty() ? 0 : m_Filters.back().offset + 2; }

  // probe: kScanProbeBytes bytes at the position. False only when no signature fits them.
  bool MayStart(const uint8_t* probe) const {
    if (m_Any) return true;
    // Most positions fail every offset, so all offsets are usually looked at: the first-byte
    // filters (32 bytes each) stay in the first-level cache and turn away nearly every byte;
    // only a byte that passes costs a look into its offset's larger pair set.
    // Guarded signatures are confirmed only once no plain one fits.
    uint8_t guarded = 0;
    for (size_t i = 0; i < m_Filters.size(); ++i) {
      const Filter& filter = m_Filters[i];
      const uint8_t first = probe[filter.offset];
      if ((filter.firsts[first >> 6] >> (first & 63) & 1) == 0) continue;
      const size_t pair = static_cast<size_t>(first) << 8 | probe[filter.offset + 1];
      // Zeros fit every pair a signature beginning `00 00` adds, but a whole probe of zeros fits
      // a signature only when one is all zeros (empty space is most of a disk).
      if (pair == 0 && !m_ZeroSignature && AllZero(probe)) return false;
      if (m_Pairs[i][pair]) return true;
      if (!m_Guards[i].empty()) guarded |= m_Guards[i][pair];
    }
    return guarded != 0 && Confirmed(probe, guarded);
  }

 private:
  struct Filter {
    uint32_t offset = 0;
    uint64_t firsts[4] = {};  // bit b: some signature at `offset` starts with byte b
  };
  size_t At(uint32_t offset);
  // guard 0: a plain signature; else the bit of its confirmation.
  void Set(size_t at, uint8_t first, uint8_t second, uint8_t guard);
  bool Confirmed(const uint8_t* probe, uint8_t guards) const;
  static bool AllZero(const uint8_t* probe);

  // Parallel, ascending by offset (offset 0 first); the pairs hold the two bytes at the
  // offset as one index, first byte high.
  std::vector<Filter> m_Filters;
  std::vector<std::bitset<65536>> m_Pairs;
  // Per offset, empty while no guarded signature stands there: by pair, the confirmations of the
  // guarded signatures it fits (a pair a plain signature fits is let through before).
  std::vector<std::vector<uint8_t>> m_Guards;
  std::vector<Confirm> m_Confirms;
  bool m_Any = false;
  // Some signature is all zeros: only then may a probe of zeros start a file.
  bool m_ZeroSignature = false;
};
