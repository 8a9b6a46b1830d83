#include "NSFileTimeNode.h"

#include "NSStringMyExtensions.h"

void NSFileTimeNode::FileFromRoot(NSFileData& file, NSFilePlace place, NSFilingPass& pass) {
  NSFileTimeNode* node = this;
  std::string day = MyExtensions::TimeYYYYMMDDTimeInterval(file.FileTime());
  // A time that names no day ("yyyy-MM-dd") stays at the root.
  if (day.size() == 10) {
    auto [known, added] = m_Days.try_emplace(std::move(day), nullptr);
    if (added) {
      const std::string& text = known->first;
      known->second =
          ChildNamedLocked(text.substr(0, 4))->ChildNamedLocked(text.substr(5, 2) + "-" + text.substr(8, 2));
    }
    node = known->second;
  }
  node->FileHereLocked(file, place, pass);
}

NSFileTimeNode* NSFileTimeNode::ChildNamedLocked(std::string key) {
  if (auto* child = static_cast<NSFileTimeNode*>(ChildLocked(key))) return child;
  auto made = std::make_shared<NSFileTimeNode>(std::move(key), kTimeIcon, ResultLock(), FiledFiles());
  NSFileTimeNode* child = made.get();
  AppendChildLocked(std::move(made));
  return child;
}
