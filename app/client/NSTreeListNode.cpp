#include "NSTreeListNode.h"

#include <algorithm>
#include <mutex>

namespace {
constexpr size_t kIndexChildrenFrom = 16;
}

void NSFilingPass::Deliver() {
  for (const auto& [handler, file] : m_Pending) (*handler)(*file);
  m_Pending.clear();
}

NSTreeListNode::NSTreeListNode(std::string key, std::string iconName, NSResultLock lock, NSFiledFilesPtr files)
    : m_Key(std::move(key)), m_IconName(std::move(iconName)), m_Lock(std::move(lock)), m_Files(std::move(files)) {}

NSTreeListNode::~NSTreeListNode() {
  // Each child held here alone hands its children over before it goes, so no destructor below
  // this one finds any; a child someone else still holds keeps its subtree, and frees it the same
  // way when its last holder lets go. Nothing else refers to nodes but shared owners, so an owner
  // count of one cannot rise meanwhile.
  std::vector<std::shared_ptr<NSTreeListNode>> pending = std::move(m_NextNodeList);
  while (!pending.empty()) {
    std::shared_ptr<NSTreeListNode> node = std::move(pending.back());
    pending.pop_back();
    if (node.use_count() != 1) continue;
    node->m_ChildIndex.reset();
    for (auto& child : node->m_NextNodeList) pending.push_back(std::move(child));
    node->m_NextNodeList.clear();
  }
}

NSAddNewFileHandler NSTreeListNode::handlerAddNewFile() const {
  std::shared_lock lock(*m_Lock);
  return m_HandlerAddNewFile ? *m_HandlerAddNewFile : NSAddNewFileHandler();
}

void NSTreeListNode::setHandlerAddNewFile(NSAddNewFileHandler handler) {
  auto shared = handler ? std::make_shared<const NSAddNewFileHandler>(std::move(handler)) : nullptr;
  std::unique_lock lock(*m_Lock);
  m_HandlerAddNewFile = std::move(shared);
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

size_t NSTreeListNode::ScanFileListNum() const {
  std::shared_lock lock(*m_Lock);
  return m_FileNum;
}

NSFileList NSTreeListNode::CopyScanFileList() const {
  std::shared_lock lock(*m_Lock);
  return HoldsEveryFileLocked() ? m_Files->files : GatherLocked();
}

void NSTreeListNode::ReadScanFileList(const std::function<void(const NSFileList&)>& read) const {
  std::shared_lock lock(*m_Lock);
  if (HoldsEveryFileLocked()) {
    read(m_Files->files);
    return;
  }
  const NSFileList gathered = GatherLocked();
  read(gathered);
}

bool NSTreeListNode::HoldsEveryFileLocked() const {
  // A tree files each place of the full list once, so holding as many files as the list means
  // holding all of them.
  return m_Files && m_FileNum == m_Files->files.size();
}

NSFileList NSTreeListNode::GatherLocked() const {
  NSFileList gathered;
  if (!m_Files || m_FileNum == 0) return gathered;
  std::vector<NSFilePlace> places;
  places.reserve(m_FileNum);
  // Iterative: folder trees may be thousands of levels deep.
  std::vector<const NSTreeListNode*> pending{this};
  size_t listsTaken = 0;
  while (!pending.empty()) {
    const NSTreeListNode* node = pending.back();
    pending.pop_back();
    if (!node->m_OwnPlaces.empty()) {
      places.insert(places.end(), node->m_OwnPlaces.begin(), node->m_OwnPlaces.end());
      ++listsTaken;
    }
    for (const auto& child : node->m_NextNodeList) pending.push_back(child.get());
  }
  // Each list is ascending already; only lists of several nodes need merging.
  if (listsTaken > 1) std::sort(places.begin(), places.end());
  const NSFileList& files = m_Files->files;
  gathered.reserve(places.size());
  for (NSFilePlace place : places)
    if (place < files.size()) gathered.push_back(files[place]);
  return gathered;
}

void NSTreeListNode::FileHereLocked(NSFileData& file, NSFilePlace place, NSFilingPass& pass) {
  m_OwnPlaces.push_back(place);
  // Sizes come from disk records: wrap instead of overflowing a signed total.
  const uint64_t size = file.FileSize();
  for (NSTreeListNode* node = this; node; node = node->m_Parent) {
    ++node->m_FileNum;
    node->m_NodeFileSize = static_cast<int64_t>(static_cast<uint64_t>(node->m_NodeFileSize) + size);
    if (node->m_HandlerAddNewFile) pass.Notify(node->m_HandlerAddNewFile);
  }
  file.setDeepestNode(TreeIndex(), this);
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
