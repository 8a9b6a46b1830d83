#include "FatTable.h"

#include <algorithm>
#include <cstring>

#include "FatBytes.h"

void CFatTable::Configure(const CFatDevice* device, uint64_t fatOffset, uint64_t fatBytes, unsigned entryWidth,
                          uint64_t clusterLimit) {
  m_Device = device;
  m_FatOffset = fatOffset;
  m_FatBytes = fatBytes;
  m_EntryWidth = entryWidth;
  m_ClusterLimit = clusterLimit;
  for (Window& window : m_Windows) window.start = UINT64_MAX;
}

bool CFatTable::ReadEntryThroughWindows(uint32_t cluster, uint32_t& value) {
  if (m_Device == nullptr || !m_Device->IsOpen() || cluster >= m_ClusterLimit) return false;
  const uint64_t pos = static_cast<uint64_t>(cluster) * m_EntryWidth;
  if (!fatbytes::InRange(m_FatBytes, pos, m_EntryWidth)) return false;
  size_t slot = m_LastUsed;
  if (!m_Windows[slot].Holds(pos, m_EntryWidth)) {
    slot = kWindows;
    for (size_t k = 0; k < kWindows; ++k) {
      if (m_Windows[k].Holds(pos, m_EntryWidth)) slot = k;
    }
    if (slot == kWindows) {
      // The window not used last makes room.
      slot = (m_LastUsed + 1) % kWindows;
      Window& window = m_Windows[slot];
      const uint64_t start = pos - pos % kWindowBytes;
      const size_t length = static_cast<size_t>(std::min<uint64_t>(kWindowBytes, m_FatBytes - start));
      window.bytes.resize(kWindowBytes);
      window.start = UINT64_MAX;
      // The device may end inside the FAT: keep what it returned, entries past it cannot be read.
      const size_t got = m_Device->ReadUpTo(m_FatOffset + start, window.bytes.data(), length);
      if (got < pos - start + m_EntryWidth) return false;
      window.start = start;
      window.length = got;
    }
    m_LastUsed = slot;
  }
  const Window& window = m_Windows[slot];
  const uint8_t* p = window.bytes.data() + (pos - window.start);
  value = Decode(p);
  return true;
}

namespace {

// The walk of WalkFatChain; clusters go to `list` when there is one.
uint64_t FollowFatChain(CFatTable& table, uint32_t first, std::vector<uint32_t>* list, uint64_t expected,
                        uint64_t bound, FatLinkClassifier classify) {
  // A chain holds each cluster once: one longer than the table has clusters runs in a circle.
  const uint64_t limit = std::min<uint64_t>(expected != 0 ? expected : bound, table.ClusterLimit());
  if (list != nullptr) list->push_back(first);
  uint64_t added = 1;
  uint32_t current = first;
  uint32_t value = 0;
  if (!table.ReadEntry(current, value)) return added;
  for (;;) {
    const FatLink link = classify(value);
    if (link == FatLink::End) return added;
    if (link == FatLink::Bad || value == current || value >= table.ClusterLimit() || added >= limit) {
      if (list != nullptr) list->resize(list->size() - added);
      return 0;
    }
    if (list != nullptr) list->push_back(value);
    ++added;
    current = value;
    if (!table.ReadEntry(current, value)) return added;
  }
}

}  // namespace

bool WalkFatChain(CFatTable& table, uint32_t first, std::vector<uint32_t>& list, uint64_t expected, uint64_t bound,
                  FatLinkClassifier classify) {
  return FollowFatChain(table, first, &list, expected, bound, classify) != 0;
}

uint64_t CountFatChain(CFatTable& table, uint32_t first, uint64_t expected, uint64_t bound,
                       FatLinkClassifier classify) {
  return FollowFatChain(table, first, nullptr, expected, bound, classify);
}

int FreeRun::Percent() const {
  if (count == 0) return 100;
  return static_cast<int>(static_cast<float>(free) * 100.0f / static_cast<float>(count));
}

FreeRun CountFreeRun(CFatTable& table, uint64_t start, uint64_t count) {
  FreeRun run;
  run.count = count;
  // Past the table's clusters there is no entry: such clusters count as used, and a
  // hostile size cannot make the loop longer than the table.
  const uint64_t limit = std::min<uint64_t>(table.ClusterLimit(), 1ull << 32);
  const uint64_t end = start >= limit ? start : (count > limit - start ? limit : start + count);
  for (uint64_t cluster = start; cluster < end; ++cluster) {
    uint32_t value = 1;
    if (table.ReadEntry(static_cast<uint32_t>(cluster), value) && value == 0) ++run.free;
  }
  return run;
}
