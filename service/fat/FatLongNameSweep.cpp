#include "FatLongNameSweep.h"

#include "FatDirEntry.h"

namespace {

constexpr size_t kMaxParts = 20;  // 255 characters
constexpr uint8_t kLastPart = 0x40;

bool IsLongPart(const uint8_t* e) { return e[0] != 0x00 && fatdir::Attr(e) == fatdir::kAttrLongName; }
uint8_t PartChecksum(const uint8_t* e) { return e[13]; }

// Whether the parts (in disk order, the last part first) form one run for a short entry whose
// checksum is `checksum`; a deleted run keeps no order numbers, only its checksums.
bool WholeRun(const uint8_t* parts, size_t count, uint8_t checksum, bool deleted) {
  if (count == 0 || count > kMaxParts) return false;
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* e = parts + k * fatdir::kEntrySize;
    if (PartChecksum(e) != checksum) return false;
    if (deleted) continue;
    const uint8_t order = static_cast<uint8_t>(count - k) | (k == 0 ? kLastPart : 0);
    if (e[0] != order) return false;
  }
  return true;
}

}  // namespace

uint8_t CFatLongNameSweep::ShortNameChecksum(const uint8_t* entry) {
  uint8_t sum = 0;
  // A rotation right by one, then the byte: written as a rotation, it is one instruction.
  for (size_t i = 0; i < 11; ++i) sum = static_cast<uint8_t>(static_cast<uint8_t>((sum >> 1) | (sum << 7)) + entry[i]);
  return sum;
}

size_t CFatLongNameSweep::NameOf(const uint8_t* cluster, size_t index, std::string& out) {
  // `out` is cleared only where no name is found: cleared first, the name's bytes would go into a
  // string that grows back for every file.
  const uint8_t* shortEntry = cluster + index * fatdir::kEntrySize;
  const bool deleted = fatdir::IsDeleted(shortEntry);
  size_t first = index;
  while (first > 0 && index - first < kMaxParts && IsLongPart(cluster + (first - 1) * fatdir::kEntrySize)) --first;
  // The long-name entries are read where they lie; only a run joined with a tail is copied.
  const uint8_t* parts = cluster + first * fatdir::kEntrySize;
  size_t count = index - first;
  // The first byte of a deleted short name is gone, so its checksum is that of its parts.
  if (deleted && count == 0) {
    out.clear();
    return 0;
  }
  const uint8_t checksum = deleted ? PartChecksum(parts) : ShortNameChecksum(shortEntry);
  bool whole = WholeRun(parts, count, checksum, deleted);
  // Only a run that reaches back to the cluster's start can go on in an earlier cluster; a
  // deleted run without its name's end may go on there too.
  if (first == 0 && (!whole || (deleted && !FatLongPartHoldsNameEnd(parts)))) {
    const auto tail = m_Tails.find(checksum);
    if (tail != m_Tails.end()) {
      m_Joined.assign(tail->second.begin(), tail->second.end());
      m_Joined.insert(m_Joined.end(), parts, shortEntry);
      const size_t joinedCount = m_Joined.size() / fatdir::kEntrySize;
      if (WholeRun(m_Joined.data(), joinedCount, checksum, deleted)) {
        parts = m_Joined.data();
        count = joinedCount;
        whole = true;
      }
    }
  }
  if (!whole) {
    out.clear();
    return 0;
  }
  return FatLongFileNameUtf8(parts, count, out);
}

void CFatLongNameSweep::EndCluster(const uint8_t* cluster, size_t count, size_t inUse) {
  for (size_t i = inUse; i < count; ++i) {
    if (cluster[i * fatdir::kEntrySize] == 0x00) return;  // the folder ended in this cluster
  }
  size_t first = count;
  while (first > 0 && count - first < kMaxParts && IsLongPart(cluster + (first - 1) * fatdir::kEntrySize)) --first;
  if (first == count) return;
  const uint8_t* start = cluster + first * fatdir::kEntrySize;
  m_Tails[PartChecksum(start)] = std::vector<uint8_t>(start, cluster + count * fatdir::kEntrySize);
}
