#include "NSFilePathNode.h"

void NSFilePathNode::FileFromRoot(const NSFileDataPtr& file, const std::vector<std::string_view>& pathArr,
                                  NSFilingPass& pass) {
  AddScanFileLocked(file);
  if (pathArr.size() == 1) file->setPathNode(this);
  else AddPath(file, pathArr, 1, pass);
  NotifyLocked(pass);
}

void NSFilePathNode::AddPath(const NSFileDataPtr& file, const std::vector<std::string_view>& pathArr,
                             size_t pathIndex, NSFilingPass& pass) {
  // Iterative, so a path of many thousand components cannot exhaust the stack.
  std::vector<NSFilePathNode*> visited;
  NSFilePathNode* node = this;
  for (size_t index = pathIndex; index < pathArr.size(); ++index) {
    auto* child = static_cast<NSFilePathNode*>(node->ChildLocked(pathArr[index]));
    if (!child) {
      auto made = std::make_shared<NSFilePathNode>(std::string(pathArr[index]), kPathFolderIcon, ResultLock());
      child = made.get();
      node->AppendChildLocked(std::move(made));
    }
    child->AddScanFileLocked(file);
    visited.push_back(child);
    node = child;
  }
  if (!visited.empty()) file->setPathNode(visited.back());
  // Deepest node first, as a recursive filing would notify.
  for (auto it = visited.rbegin(); it != visited.rend(); ++it) (*it)->NotifyLocked(pass);
}
