/*
 * Turns the signatures that modules register into a lookup table for scan positions. Build makes
 * one stats entry per module and runs its registration, which comes back through AddPending into a
 * sorted waiting list; Index then files each signature under a file offset and the byte value
 * expected there. Match needs to look at one bucket per indexed offset, compares the whole
 * signature and then asks the module's own check.
 */
#include "CFormatIndex.h"

#include <algorithm>
#include <cstring>

int compare_header_checks(const header_check_entry& a, const header_check_entry& b) {
  const bool aBytes = !a.bytes.empty();
  const bool bBytes = !b.bytes.empty();
  if (aBytes != bBytes) return aBytes ? 1 : -1;
  if (a.offset != b.offset) return a.offset < b.offset ? -1 : 1;
  const size_t common = std::min(a.bytes.size(), b.bytes.size());
  if (common > 0) {
    const int order = std::memcmp(a.bytes.data(), b.bytes.data(), common);
    if (order != 0) return order < 0 ? -1 : 1;
  }
  if (a.bytes.size() == b.bytes.size()) return 0;
  // A signature that extends another goes first, so Match tries FF D8 FF before FF D8.
  return a.bytes.size() > b.bytes.size() ? -1 : 1;
}

namespace {
// Inserts before the first entry that compares greater, so equal ones keep their order.
void InsertOrdered(std::vector<header_check_entry>& list, header_check_entry check) {
  auto at = std::find_if(list.begin(), list.end(),
                         [&](const header_check_entry& e) { return compare_header_checks(e, check) > 0; });
  list.insert(at, std::move(check));
}
}  // namespace

void CFormatIndex::AddPending(uint32_t offset, const uint8_t* bytes, uint32_t length, header_check_t check,
                              const file_stats_entry* owner, bool probeOnly) {
  if (!check) return;
  header_check_entry entry;
  if (bytes && length > 0) entry.bytes.assign(bytes, bytes + length);
  entry.offset = offset;
  entry.header_check = check;
  entry.owner = owner;
  entry.probe_only = probeOnly;
  InsertOrdered(m_Pending, std::move(entry));
}

void CFormatIndex::Index(header_check_entry check) {
  if (check.bytes.empty()) {
    signature_offset_entry& added = m_FileCheckList.emplace_back();
    added.offset = check.offset;
    added.buckets[0].push_back(std::move(check));
    return;
  }
  // A signature can share an existing entry if its bytes cover that entry's offset: with an entry
  // at 4, eight bytes at offset 0 cover 0 to 7 and go under their fifth byte, bytes[4].
  const uint64_t first = check.offset;
  const uint64_t end = first + check.bytes.size();
  for (auto it = m_FileCheckList.begin(); it != m_FileCheckList.end(); ++it) {
    if (it->offset >= first && it->offset < end) {
      const uint8_t key = check.bytes[it->offset - first];
      InsertOrdered(it->buckets[key], std::move(check));
      return;
    }
    if (it->offset > first) {
      signature_offset_entry added;
      added.offset = check.offset;
      const uint8_t key = check.bytes[0];
      added.buckets[key].push_back(std::move(check));
      m_FileCheckList.insert(it, std::move(added));
      return;
    }
  }
  signature_offset_entry& added = m_FileCheckList.emplace_back();
  added.offset = check.offset;
  const uint8_t key = check.bytes[0];
  added.buckets[key].push_back(std::move(check));
}

void CFormatIndex::Build(std::span<const file_hint* const> modules) {
  m_Built = false;
  m_Pending.clear();
  m_FileCheckList.clear();
  // Matches taken from an earlier build point into these entries and must not be used after this.
  m_Stats.clear();
  m_Scratch = file_module_scratch{};
  for (const file_hint* module : modules) m_Stats.push_back(file_stats_entry{module, this});
  m_Stats.push_back(file_stats_entry{nullptr, nullptr});
  for (file_stats_entry& stats : m_Stats)
    if (stats.file_hint && stats.file_hint->register_function) stats.file_hint->register_function(&stats);
  // Going backwards files the highest offsets first, so lower signatures that reach them can join
  // their entries, and those without bytes last. Equal signatures end up reversed: the one
  // registered later is asked first.
  for (auto it = m_Pending.rbegin(); it != m_Pending.rend(); ++it) Index(std::move(*it));
  m_Pending.clear();
  m_Built = true;
}

bool CFormatIndex::Match(const uint8_t* probe, const file_recovery& current, file_recovery& candidate) const {
  if (!m_Built) return false;
  for (const signature_offset_entry& entry : m_FileCheckList) {
    if (entry.offset >= kHeaderCheckBytes) continue;
    for (const header_check_entry& check : entry.buckets[probe[entry.offset]]) {
      const size_t length = check.bytes.size();
      if (length > 0) {
        // Only bytes inside the probe can be compared.
        if (check.offset >= kHeaderCheckBytes || length > kHeaderCheckBytes - check.offset) continue;
        if (std::memcmp(probe + check.offset, check.bytes.data(), length) != 0) continue;
      }
      if (check.header_check(probe, kHeaderCheckBytes, &current, &candidate) != 0) {
        // Set after the check, because accepting through accept_match wipes the whole record.
        candidate.stats_entry = check.owner;
        return true;
      }
    }
  }
  return false;
}
