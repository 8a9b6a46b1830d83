#include "NSFilePathNode.h"

NSFilePathNode* NSFilePathNode::FolderLocked(const std::vector<std::string_view>& components, size_t from) {
  // Iterative, so a path of many thousand components cannot exhaust the stack.
  NSFilePathNode* node = this;
  for (size_t index = from; index < components.size(); ++index) {
    auto* child = static_cast<NSFilePathNode*>(node->ChildLocked(components[index]));
    if (!child) {
      auto made =
          std::make_shared<NSFilePathNode>(std::string(components[index]), kPathFolderIcon, ResultLock(), FiledFiles());
      child = made.get();
      node->AppendChildLocked(std::move(made));
    }
    node = child;
  }
  return node;
}
