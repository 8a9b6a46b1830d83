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

  // The node of the folder whose components below this node are `components` from `from` on,
  // made where missing; under the exclusive lock.
  NSFilePathNode* FolderLocked(const std::vector<std::string_view>& components, size_t from);
  // Files the file at `place` into this folder; under the exclusive lock.
  void FileLocked(NSFileData& file, NSFilePlace place, NSFilingPass& pass) { FileHereLocked(file, place, pass); }
};
