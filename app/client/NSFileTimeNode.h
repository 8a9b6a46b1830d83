#pragma once
// Node of the time tree: "所有时间" at the root, then a year "yyyy", then a day "MM-dd".

#include "NSTreeListNode.h"
#include "TextKey.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

inline constexpr const char* kTimeRootKey = TrKey("所有时间");
inline constexpr const char* kTimeIcon = "List_Tree_Time";

class NSFileTimeNode : public NSTreeListNode {
 public:
  using NSTreeListNode::NSTreeListNode;
  size_t TreeIndex() const override { return 1; }
  const std::string& Time() const { return Key(); }

  // Root step: files the file at `place` down to its day's node (a time that names no day stays
  // at this root); under the exclusive lock.
  void FileFromRoot(NSFileData& file, NSFilePlace place, NSFilingPass& pass);

 private:
  NSFileTimeNode* ChildNamedLocked(std::string key);

  // At a root: the day node of a time, or none while it stays at the root.
  NSFileTimeNode* DayLocked(double milliseconds);

  // At a root: the day node of each "yyyy-MM-dd" filed, so a file costs one lookup, not two.
  std::unordered_map<std::string, NSFileTimeNode*> m_Days;
  // At a root: each day filed into, by its first second since 1970, with the second after it:
  // later files of a known day skip naming it in local time.
  struct DaySpan {
    int64_t to = 0;
    NSFileTimeNode* node = nullptr;
  };
  std::map<int64_t, DaySpan> m_DaySpans;
};
