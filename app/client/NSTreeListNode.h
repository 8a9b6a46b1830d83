#pragma once
// A node of the result trees: its child nodes, and every file filed at or below it with their
// byte total. One lock guards a whole result (full list and trees): filing holds it exclusively,
// readers share it, and new-file notifications run after it is released.

#include "NSFileData.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class NSTreeListNode;
using NSResultLock = std::shared_ptr<std::shared_mutex>;
using NSAddNewFileHandler = std::function<void(const NSFileDataPtr&)>;

// One filing under the exclusive lock; collects the notifications to run once it is released.
class NSFilingPass {
 public:
  void Notify(const NSAddNewFileHandler& handler) { m_Pending.push_back(handler); }
  // Runs the collected notifications in order; call without the lock.
  void Deliver(const NSFileDataPtr& file);

 private:
  std::vector<NSAddNewFileHandler> m_Pending;
};

class NSTreeListNode {
 public:
  NSTreeListNode(std::string key, std::string iconName, NSResultLock lock);
  virtual ~NSTreeListNode() = default;
  NSTreeListNode(const NSTreeListNode&) = delete;
  NSTreeListNode& operator=(const NSTreeListNode&) = delete;

  const NSResultLock& ResultLock() const { return m_Lock; }
  const std::string& IconName() const { return m_IconName; }
  // The node this one was filed under; none for a root. Set once, before the node is visible.
  const NSTreeListNode* Parent() const { return m_Parent; }
  // Which of a file's deepest-node links this tree uses.
  virtual size_t TreeIndex() const = 0;

  NSAddNewFileHandler handlerAddNewFile() const;
  void setHandlerAddNewFile(NSAddNewFileHandler handler);

  // Snapshots, taken under the shared lock.
  std::vector<std::shared_ptr<NSTreeListNode>> NextNodeList() const;
  // The number of child nodes, without copying them.
  size_t NextNodeNum() const;
  int64_t NodeFileSize() const;
  NSFileList CopyScanFileList() const;
  size_t ScanFileListNum() const;
  // Hands the node's files to read, in place, under the shared lock: no copy of a million
  // entries. Filing waits until read returns; read must not file.
  void ReadScanFileList(const std::function<void(const NSFileList&)>& read) const;

  // Adds the file's size and appends it (takes the lock).
  void AddScanFile(const NSFileDataPtr& file);

 protected:
  const std::string& Key() const { return m_Key; }
  // Under the exclusive lock.
  void AddScanFileLocked(const NSFileDataPtr& file);
  void NotifyLocked(NSFilingPass& pass) const;
  NSTreeListNode* ChildLocked(std::string_view key) const;
  void AppendChildLocked(std::shared_ptr<NSTreeListNode> child);
  std::vector<std::shared_ptr<NSTreeListNode>>& ChildrenLocked() { return m_NextNodeList; }

 private:
  void IndexChildLocked(NSTreeListNode* child);

  const std::string m_Key;
  const std::string m_IconName;
  const NSResultLock m_Lock;
  NSTreeListNode* m_Parent = nullptr;
  NSAddNewFileHandler m_HandlerAddNewFile;
  std::vector<std::shared_ptr<NSTreeListNode>> m_NextNodeList;
  // Built once a node has many children (folders with thousands of subfolders).
  std::unique_ptr<std::unordered_map<std::string_view, NSTreeListNode*>> m_ChildIndex;
  int64_t m_NodeFileSize = 0;
  NSFileList m_ScanFileList;
};
