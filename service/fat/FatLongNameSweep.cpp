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
bool WholeRun(const std::vector<uint8_t>& parts, uint8_t checksum, bool deleted) {
  const size_t count = parts.size() / fatdir::kEntrySize;
  if (count == 0 || count > kMaxParts) return false;
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* e = parts.data() + k * fatdir::kEntrySize;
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

std::u32string CFatLongNameSweep::NameOf(const uint8_t* cluster, size_t index) const {
  const uint8_t* shortEntry = cluster + index * fatdir::kEntrySize;
  const bool deleted = fatdir::IsDeleted(shortEntry);
  size_t first = index;
  while (first > 0 && index - first < kMaxParts && IsLongPart(cluster + (first - 1) * fatdir::kEntrySize)) --first;
  std::vector<uint8_t> parts(cluster + first * fatdir::kEntrySize, shortEntry);
  // The first byte of a deleted short name is gone, so its checksum is that of its parts.
  if (deleted && parts.empty()) return {};
  const uint8_t checksum = deleted ? PartChecksum(parts.data()) : ShortNameChecksum(shortEntry);
  bool whole = WholeRun(parts, checksum, deleted);
  // A deleted run without its name's end may go on before the cluster too.
  const bool mayGoOn = !whole || (deleted && !HoldsNameEnd(parts.data()));
  // Only a run that reaches back to the cluster's start can go on in an earlier cluster.
  if (mayGoOn && first == 0) {
    const auto tail = m_Tails.find(checksum);
    if (tail != m_Tails.end()) {
      std::vector<uint8_t> joined = tail->second;
      joined.insert(joined.end(), parts.begin(), parts.end());
      if (WholeRun(joined, checksum, deleted)) {
        parts.swap(joined);
        whole = true;
      }
    }
  }
  if (!whole) return {};
  return FatLongFileName(parts.data(), parts.size() / fatdir::kEntrySize);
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
