#pragma once
// Node of the type tree: "所有类型" at the root, then a category key, then a lower-case extension.

#include "NSTreeListNode.h"
#include "TextKey.h"

#include <string>
#include <string_view>

inline constexpr const char* kTypeRootKey = TrKey("所有类型");
inline constexpr const char* kTypeRootIcon = "List_Tree_AllType";

class NSFileTypeNode : public NSTreeListNode {
 public:
  using NSTreeListNode::NSTreeListNode;
  size_t TreeIndex() const override { return 0; }
  const std::string& Type() const { return Key(); }

  // Root step: files the file at `place` down to its extension's node (a file without a name
  // stays at this root); under the exclusive lock.
  void FileFromRoot(NSFileData& file, NSFilePlace place, NSFilingPass& pass);

  static const char* TypeIconName(std::string_view categoryKey);
  // Place of a category among its siblings: 1..5, 6 for "其他" and any other key.
  static int TypeGroupOrder(std::string_view categoryKey);

 private:
  NSFileTypeNode* CategoryLocked(const std::string& key);
  NSFileTypeNode* ExtensionLocked(const std::string& extension);
  // At a root: the extension node of a file name.
  NSFileTypeNode* NodeOfNameLocked(std::string_view name);

  // At a root: the extension of the last name with a dot and its node; a name with a dot has its
  // category from its extension alone, so names of the same extension skip finding both.
  std::string m_LastExtension;
  NSFileTypeNode* m_LastExtensionNode = nullptr;
};
