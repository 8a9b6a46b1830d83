#pragma once
// Node of the time tree: "所有时间" at the root, then a year "yyyy", then a day "MM-dd".

#include "NSTreeListNode.h"
#include "TextKey.h"

inline constexpr const char* kTimeRootKey = TrKey("所有时间");
inline constexpr const char* kTimeIcon = "List_Tree_Time";

class NSFileTimeNode : public NSTreeListNode {
 public:
  using NSTreeListNode::NSTreeListNode;
  size_t TreeIndex() const override { return 1; }
  const std::string& Time() const { return Key(); }

  // Files below a time root / below a year node; under the exclusive lock.
  void AddTimeYears(const NSFileDataPtr& file, NSFilingPass& pass);
  void AddTimeMonth(const NSFileDataPtr& file, const std::string& dayKey, NSFilingPass& pass);
  void FileFromRoot(const NSFileDataPtr& file, NSFilingPass& pass);
};
