#include "FatLongNameSweep.h"

#include "FatDirEntry.h"

namespace {

constexpr size_t kMaxParts = 20;  // 255 characters
constexpr uint8_t kLastPart = 0x40;

bool IsLongPart(const uint8_t* e) { return e[0] != 0x00 && fatdir::Attr(e) == fatdir::kAttrLongName; }
constexpr size_t kCharOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
// A part holding the end of its name (the terminator or the padding after it) is the last one.
bool HoldsNameEnd(const uint8_t* e) {
  for (size_t off : kCharOffsets) {
    const uint16_t c = static_cast<uint16_t>(e[off] | (e[off + 1] << 8));
    if (c == 0x0000 || c == 0xFFFF) return true;
  }
  return false;
}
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
  for (size_t i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + entry[i]);
  return sum;
}

size_t CFatLongNameSweep::NameOf(const uint8_t* cluster, size_t index, std::string& out) {
  out.clear();
  const uint8_t* shortEntry = cluster + index * fatdir::kEntrySize;
  const bool deleted = fatdir::IsDeleted(shortEntry);
  size_t first = index;
  while (first > 0 && index - first < kMaxParts && IsLongPart(cluster + (first - 1) * fatdir::kEntrySize)) --first;
  // The long-name entries are read where they lie; only a run joined with a tail is copied.
  const uint8_t* parts = cluster + first * fatdir::kEntrySize;
  size_t count = index - first;
  // The first byte of a deleted short name is gone, so its checksum is that of its parts.
  if (deleted && count == 0) return 0;
  const uint8_t checksum = deleted ? PartChecksum(parts) : ShortNameChecksum(shortEntry);
  bool whole = WholeRun(parts, count, checksum, deleted);
  // A deleted run without its name's end may go on before the cluster too.
  const bool mayGoOn = !whole || (deleted && !HoldsNameEnd(parts));
  // Only a run that reaches back to the cluster's start can go on in an earlier cluster.
  if (mayGoOn && first == 0) {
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
  if (!whole) return 0;
  return FatLongFileNameUtf8(parts, count, out);
}

void CFatLongNameSweep::EndCluster(const uint8_t* cluster, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (cluster[i * fatdir::kEntrySize] == 0x00) return;  // the folder ended in this cluster
  }
  size_t first = count;
  while (first > 0 && count - first < kMaxParts && IsLongPart(cluster + (first - 1) * fatdir::kEntrySize)) --first;
  if (first == count) return;
  const uint8_t* start = cluster + first * fatdir::kEntrySize;
  m_Tails[PartChecksum(start)] = std::vector<uint8_t>(start, cluster + count * fatdir::kEntrySize);
}
