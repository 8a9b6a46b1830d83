#pragma once
// A node of the result trees: its child nodes, the files filed down to it, and the number and
// byte total of every file at or below it. The files themselves are held once, in filing order,
// by the result's full list; a node names its own files by their place in that list, and the
// files at or below a node are gathered from its subtree when asked for. One lock guards a whole
// result (full list and trees): filing holds it exclusively, readers share it, and new-file
// notifications run after it is released.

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

// A file's place in its result's full list: its number in filing order, from 0.
using NSFilePlace = uint32_t;
// The full list of one result, shared by the result and its nodes (which may outlive it).
struct NSFiledFiles {
  NSFileList files;
};
using NSFiledFilesPtr = std::shared_ptr<NSFiledFiles>;

// One filing of one or more files under the exclusive lock; collects the notifications to run
// once it is released.
class NSFilingPass {
 public:
  // The file the notifications collected next are about; it must outlive Deliver.
  void About(const NSFileDataPtr& file) { m_File = &file; }
  void Notify(std::shared_ptr<const NSAddNewFileHandler> handler) { m_Pending.emplace_back(std::move(handler), m_File); }
  // Runs the collected notifications in order; call without the lock.
  void Deliver();

 private:
  const NSFileDataPtr* m_File = nullptr;
  std::vector<std::pair<std::shared_ptr<const NSAddNewFileHandler>, const NSFileDataPtr*>> m_Pending;
};

class NSTreeListNode {
 public:
  NSTreeListNode(std::string key, std::string iconName, NSResultLock lock, NSFiledFilesPtr files);
  // Frees the subtree without recursion: folder trees from records and disks may be a million
  // levels deep.
  virtual ~NSTreeListNode();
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
  // The files at or below the node, in the order they were filed.
  NSFileList CopyScanFileList() const;
  size_t ScanFileListNum() const;
  // Hands the files at or below the node to read, in filing order, under the shared lock: a node
  // that holds every file of its result hands the full list in place (no copy of a million
  // entries), any other node a list gathered for the call. Filing waits until read returns;
  // read must not file.
  void ReadScanFileList(const std::function<void(const NSFileList&)>& read) const;

 protected:
  // The result takes over the full list of the nodes it adopts.
  friend class NSResultTrees;
  const std::string& Key() const { return m_Key; }
  const NSFiledFilesPtr& FiledFiles() const { return m_Files; }
  // Under the exclusive lock: the file at `place` of the full list is filed down to this node.
  // Counts it here and in every node above, and collects their notifications, deepest first.
  void FileHereLocked(NSFileData& file, NSFilePlace place, NSFilingPass& pass);
  NSTreeListNode* ChildLocked(std::string_view key) const;
  void AppendChildLocked(std::shared_ptr<NSTreeListNode> child);
  std::vector<std::shared_ptr<NSTreeListNode>>& ChildrenLocked() { return m_NextNodeList; }

 private:
  void IndexChildLocked(NSTreeListNode* child);
  // Under the shared lock: the files at or below the node, in filing order.
  NSFileList GatherLocked() const;
  bool HoldsEveryFileLocked() const;

  const std::string m_Key;
  const std::string m_IconName;
  const NSResultLock m_Lock;
  const NSFiledFilesPtr m_Files;
  NSTreeListNode* m_Parent = nullptr;
  // Shared so that a filing collects it without copying the function.
  std::shared_ptr<const NSAddNewFileHandler> m_HandlerAddNewFile;
  std::vector<std::shared_ptr<NSTreeListNode>> m_NextNodeList;
  // Built once a node has many children (folders with thousands of subfolders).
  std::unique_ptr<std::unordered_map<std::string_view, NSTreeListNode*>> m_ChildIndex;
  // Places of the files filed down to this node exactly, ascending.
  std::vector<NSFilePlace> m_OwnPlaces;
  size_t m_FileNum = 0;
  int64_t m_NodeFileSize = 0;
};
