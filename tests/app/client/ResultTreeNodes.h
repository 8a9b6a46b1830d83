#pragma once
// What the tree tests walk: every node of a result's three trees.

#include "NSResultTrees.h"

#include <memory>
#include <vector>

// Every node of the three trees, roots first.
inline std::vector<std::shared_ptr<NSTreeListNode>> AllNodes(const NSResultTrees& trees) {
  std::vector<std::shared_ptr<NSTreeListNode>> nodes;
  for (const auto& root : trees.TypeList()) nodes.push_back(root);
  for (const auto& root : trees.TimeList()) nodes.push_back(root);
  for (const auto& root : trees.PathList()) nodes.push_back(root);
  for (size_t i = 0; i < nodes.size(); ++i)
    for (const auto& child : nodes[i]->NextNodeList()) nodes.push_back(child);
  return nodes;
}
