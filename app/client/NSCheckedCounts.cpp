#include "NSCheckedCounts.h"

#include "NSTreeListNode.h"

void NSCheckedCounts::Change(const NSFileData& file, int64_t delta) {
  for (size_t tree = 0; tree < NSFileData::kTreeCount; ++tree)
    if (const NSTreeListNode* node = file.DeepestNode(tree)) m_Pending[node] += delta;
}

void NSCheckedCounts::Flush() {
  for (const auto& [deepest, delta] : m_Pending) {
    if (delta == 0) continue;
    for (const NSTreeListNode* node = deepest; node; node = node->Parent()) {
      auto found = m_Counts.find(node);
      if (delta > 0) {
        if (found == m_Counts.end())
          m_Counts.emplace(node, static_cast<uint64_t>(delta));
        else
          found->second += static_cast<uint64_t>(delta);
      } else if (found != m_Counts.end()) {
        // A file filed again after it was checked may walk a different chain: never wrap.
        const auto drop = static_cast<uint64_t>(-delta);
        if (found->second <= drop)
          m_Counts.erase(found);
        else
          found->second -= drop;
      }
    }
  }
  m_Pending.clear();
}

uint64_t NSCheckedCounts::Count(const NSTreeListNode* node) const {
  auto found = m_Counts.find(node);
  return found == m_Counts.end() ? 0 : found->second;
}

void NSCheckedCounts::clear() {
  m_Counts.clear();
  m_Pending.clear();
}
