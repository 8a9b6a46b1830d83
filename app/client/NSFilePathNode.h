#pragma once
// Node of the path tree: one folder-path component.

#include "NSTreeListNode.h"

#include <string_view>
#include <vector>

inline constexpr const char* kPathRootIcon = "List_Tree_Disk";
inline constexpr const char* kPathFolderIcon = "List_Tree_Folder";

class NSFilePathNode : public NSTreeListNode {
 public:
  using NSTreeListNode::NSTreeListNode;
  size_t TreeIndex() const override { return 2; }
  const std::string& Path() const { return Key(); }

  // Files below this node from component `pathIndex` on; under the exclusive lock.
  void AddPath(const NSFileDataPtr& file, const std::vector<std::string_view>& pathArr, size_t pathIndex,
               NSFilingPass& pass);
  // Root step (this node holds the first component).
  void FileFromRoot(const NSFileDataPtr& file, const std::vector<std::string_view>& pathArr, NSFilingPass& pass);
};
