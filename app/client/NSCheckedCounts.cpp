/*
 * Keeps checked-file totals per tree node in two stages: Change sums deltas at a file's deepest
 * node in each tree, and Flush adds each sum to that node and its ancestors.
 */
#include "NSCheckedCounts.h"

#include "NSTreeListNode.h"

void NSCheckedCounts::Change(const NSFileData& file, int64_t delta) {
  for (size_t tree = 0; tree < NSFileData::kTreeCount; ++tree)
    if (const NSTreeListNode* node = file.DeepestNode(tree)) *m_Pending.emplace(node).first += delta;
}

void NSCheckedCounts::Flush() {
  m_Pending.forEach([this](const void* deepest, int64_t delta) {
    if (delta == 0) return;
    for (auto* node = static_cast<const NSTreeListNode*>(deepest); node; node = node->Parent()) {
      if (delta > 0) {
        *m_Counts.emplace(node).first += static_cast<uint64_t>(delta);
      } else if (uint64_t* count = m_Counts.find(node)) {
        // A file filed again after it was checked may walk a different chain: never wrap.
        const auto drop = static_cast<uint64_t>(-delta);
        // Zero is stored as absence: 3 with a drop of 5 is erased, and Count then gives 0.
        if (*count <= drop)
          m_Counts.erase(node);
        else
          *count -= drop;
      }
    }
  });
  m_Pending.clear();
}

uint64_t NSCheckedCounts::Count(const NSTreeListNode* node) const {
  const uint64_t* count = m_Counts.find(node);
  return count ? *count : 0;
}

void NSCheckedCounts::clear() {
  m_Counts.clear();
  m_Pending.clear();
}
