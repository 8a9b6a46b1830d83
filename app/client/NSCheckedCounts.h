#pragma once
// How many checked files each tree node lists, so a node's check box needs no walk over its
// files. Changes are gathered per deepest node and then carried up to the roots in one pass,
// so checking a million files walks each chain once, not once per file.

#include "FlatPointerMap.h"
#include "NSFileData.h"

#include <cstdint>

class NSTreeListNode;

class NSCheckedCounts {
 public:
  // Records that the file became checked (+1) or unchecked (-1).
  void Change(const NSFileData& file, int64_t delta);
  // Carries the recorded changes up to the roots; call before reading.
  void Flush();
  uint64_t Count(const NSTreeListNode* node) const;
  void clear();

 private:
  // Flat maps: a change touches three pending entries per file, and a flush walks up to the
  // root from each of up to a hundred thousand folders.
  FlatPointerMap<uint64_t> m_Counts;
  FlatPointerMap<int64_t> m_Pending;
};
