#include "NSTreeListNode.h"

#include <mutex>

namespace {
constexpr size_t kIndexChildrenFrom = 16;
}

void NSFilingPass::Deliver(const NSFileDataPtr& file) {
  for (const NSAddNewFileHandler& handler : m_Pending) handler(file);
  m_Pending.clear();
}

NSTreeListNode::NSTreeListNode(std::string key, std::string iconName, NSResultLock lock)
    : m_Key(std::move(key)), m_IconName(std::move(iconName)), m_Lock(std::move(lock)) {}

NSAddNewFileHandler NSTreeListNode::handlerAddNewFile() const {
  std::shared_lock lock(*m_Lock);
  return m_HandlerAddNewFile;
}

void NSTreeListNode::setHandlerAddNewFile(NSAddNewFileHandler handler) {
  std::unique_lock lock(*m_Lock);
  m_HandlerAddNewFile = std::move(handler);
}

std::vector<std::shared_ptr<NSTreeListNode>> NSTreeListNode::NextNodeList() const {
  std::shared_lock lock(*m_Lock);
  return m_NextNodeList;
}

size_t NSTreeListNode::NextNodeNum() const {
  std::shared_lock lock(*m_Lock);
  return m_NextNodeList.size();
}

int64_t NSTreeListNode::NodeFileSize() const {
  std::shared_lock lock(*m_Lock);
  return m_NodeFileSize;
}

NSFileList NSTreeListNode::CopyScanFileList() const {
  std::shared_lock lock(*m_Lock);
  return m_ScanFileList;
}

void NSTreeListNode::ReadScanFileList(const std::function<void(const NSFileList&)>& read) const {
  std::shared_lock lock(*m_Lock);
  read(m_ScanFileList);
}

size_t NSTreeListNode::ScanFileListNum() const {
  std::shared_lock lock(*m_Lock);
  return m_ScanFileList.size();
}

void NSTreeListNode::AddScanFile(const NSFileDataPtr& file) {
  std::unique_lock lock(*m_Lock);
  AddScanFileLocked(file);
}

void NSTreeListNode::AddScanFileLocked(const NSFileDataPtr& file) {
  // Sizes come from disk records: wrap instead of overflowing a signed total.
  m_NodeFileSize = static_cast<int64_t>(static_cast<uint64_t>(m_NodeFileSize) + file->FileSize());
  m_ScanFileList.push_back(file);
  // Filing runs from the root down, so the last node to list the file is its deepest.
  file->setDeepestNode(TreeIndex(), this);
}

void NSTreeListNode::NotifyLocked(NSFilingPass& pass) const {
  if (m_HandlerAddNewFile) pass.Notify(m_HandlerAddNewFile);
}

NSTreeListNode* NSTreeListNode::ChildLocked(std::string_view key) const {
  if (m_ChildIndex) {
    auto found = m_ChildIndex->find(key);
    return found == m_ChildIndex->end() ? nullptr : found->second;
  }
  for (const auto& child : m_NextNodeList)
    if (child->m_Key == key) return child.get();
  return nullptr;
}

void NSTreeListNode::AppendChildLocked(std::shared_ptr<NSTreeListNode> child) {
  child->m_Parent = this;
  m_NextNodeList.push_back(std::move(child));
  if (m_ChildIndex) {
    IndexChildLocked(m_NextNodeList.back().get());
  } else if (m_NextNodeList.size() >= kIndexChildrenFrom) {
    m_ChildIndex = std::make_unique<std::unordered_map<std::string_view, NSTreeListNode*>>();
    for (const auto& each : m_NextNodeList) IndexChildLocked(each.get());
  }
}

void NSTreeListNode::IndexChildLocked(NSTreeListNode* child) {
  // The key lives in the child, which the list keeps for the node's life.
  m_ChildIndex->emplace(child->m_Key, child);
}
