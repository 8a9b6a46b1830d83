#pragma once
// The model behind the results page's file panes: the shown node's files after search, filters
// and sort (the shown list), the global selection across every node and tree with its byte total,
// and the files that arrive in the shown node during a scan, handed to the panes in batches.
//
// One lock guards the whole model; handlers are called outside it. The selection is an ordered
// hash set that keeps its own byte total, so the total always equals the sum of the checked files.

#include "FlatPointerMap.h"
#include "GiveWayMutex.h"
#include "NSCheckedCounts.h"
#include "NSFileData.h"
#include "NSOrderedFileSet.h"
#include "NSShownListFilter.h"
#include "NSTreeListNode.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

class NSFileTypeNode;
class NSFilePathNode;
class NSFileTimeNode;

// State of a check box that stands for a group of files.
enum TreeSelectState : int32_t { TreeSelectNone = 0, TreeSelectAll = 1, TreeSelectSome = -1 };

class NSPreViewFileListManager : public std::enable_shared_from_this<NSPreViewFileListManager> {
 public:
  using SelectInfoHandler = std::function<void(uint64_t fileCount, int64_t byteTotal)>;
  using NewFileHandler = std::function<void(const NSFileList& batch)>;
  using ShownList = std::shared_ptr<const NSFileList>;

  static constexpr int kNewFileBatchMs = 3000;

  // The process-wide model.
  static const std::shared_ptr<NSPreViewFileListManager>& shareInstance();
  // A separate model (tests).
  static std::shared_ptr<NSPreViewFileListManager> Create();

  NSPreViewFileListManager(const NSPreViewFileListManager&) = delete;
  NSPreViewFileListManager& operator=(const NSPreViewFileListManager&) = delete;
  ~NSPreViewFileListManager();

  // Handlers. The selection report runs on the thread that changed the selection; the two
  // new-file handlers run on the main thread with each batch appended to the shown list.
  void setHandlerUpdateSelectInfo(SelectInfoHandler handler);
  void setHandlerThumbListNewFile(NewFileHandler handler);
  void setHandlerFileListNewFile(NewFileHandler handler);

  // Showing a node (any thread but the main one may block briefly on the trees' lock). A pending
  // batch of the old node is dropped; nil keeps the lists and stops following new files.
  void SetSelectTypeNode(const std::shared_ptr<NSTreeListNode>& node);
  void SetSelectPathNode(const std::shared_ptr<NSTreeListNode>& node);
  void SetSelectTimeNode(const std::shared_ptr<NSTreeListNode>& node);
  void SetPreViewFileList(NSFileList list);
  void ClearData();

  // Search, filters and sort (codes in NSShownListFilter.h): each setter stores its value, then
  // rebuilds the shown list on the caller's thread; when it returns, FilterPreViewFileList() holds
  // the new list. The rebuild runs outside the model's lock, so panes can read the old list
  // meanwhile; while it runs, isFilter() is true and new files wait in their batch.
  void SetSearch(std::string text);
  void SetFilter(ResultSizeFilter size, ResultTimeFilter time);
  void setESort(ResultSortOrder sort);
  void setEFilterSize(ResultSizeFilter size);
  void setEFilterTime(ResultTimeFilter time);
  // Rebuilds the shown list from the node list with the current search, filters and sort.
  void Filter();
  bool isFilter() const;

  // Selection lists, changed a slice at a time: readers of the model may see a part of the
  // change before it ends; the one report comes at its end.
  void AddSelectFileList(const NSFileList& files);
  void RemoveSelectFileList(const NSFileList& files);
  // The same for every file a tree node lists, read in place under the trees' lock (taken
  // before the model's, as everywhere).
  void AddSelectNodeFiles(const NSTreeListNode& node);
  void RemoveSelectNodeFiles(const NSTreeListNode& node);
  void AddSelectFile(const NSFileDataPtr& file);
  void RemoveSelectFile(const NSFileDataPtr& file);
  // Every shown file checked, or every checked file of the shown node unchecked; in slices too.
  void AllSelectPreViewFile();
  void AllNoSelectPreViewFile();

  // Queries.
  int32_t CheckTreeSelectState(const NSFileList& files) const;
  // The same for every file a tree node lists, from kept counts (no walk over its files).
  int32_t NodeSelectState(const NSTreeListNode& node) const;
  bool CheckPreViewFileSelectState(const NSFileDataPtr& file) const;
  bool isSelected(const NSFileDataPtr& file) const;
  // 0 nothing of the shown node checked, 1 every shown file checked, -1 otherwise.
  int32_t isAllSelectPreViewFile() const;

  // Snapshots.
  NSFileList AllSelectFileList() const;
  uint64_t AllSelectFileNum() const;
  int64_t SelectFileSize() const;
  NSFileList PreViewFileList() const;
  NSFileList PreViewSelectFileList() const;
  ShownList FilterPreViewFileList() const;
  std::string SearchStr() const;
  ResultSortOrder eSort() const;
  ResultSizeFilter eFilterSize() const;
  ResultTimeFilter eFilterTime() const;
  std::shared_ptr<NSTreeListNode> SelectTypeNode() const;
  std::shared_ptr<NSTreeListNode> SelectPathNode() const;
  std::shared_ptr<NSTreeListNode> SelectTimeNode() const;
  bool isBatchPending() const;

  // Delivers the pending batch (the batch timer runs it off the main thread): the files join the
  // node's list at once and the shown list on the main thread when the longer list comes back.
  void NewPreViewFileNotice();
  // The batch delay; 3 seconds unless changed (tests).
  void setNewFileBatchInterval(int milliseconds) { m_BatchIntervalMs = milliseconds; }

 private:
  enum class NodeKind { type, path, time };
  NSPreViewFileListManager() = default;

  void SetSelectNode(NodeKind kind, const std::shared_ptr<NSTreeListNode>& node);
  void AddNewPreViewFileBuff(const std::shared_ptr<NSTreeListNode>& node, uint64_t generation);
  void AddNewFile(const NSFileDataPtr& file, uint64_t generation);
  // The shown list grown by a batch takes the place of the one it was made from, unless that
  // was replaced meanwhile (`changes` is the count of replacements it was made at).
  void JoinBatch(const ShownList& shown, const NSFileList& batch, uint64_t changes);
  std::shared_ptr<NSTreeListNode> ShownNodeLocked() const;
  // Takes the node's list and its member set (made outside the lock); the old list is handed
  // back, to be let go of outside the lock.
  std::shared_ptr<NSFileList> SetPreViewFileListLocked(std::shared_ptr<NSFileList> list,
                                                       FlatPointerMap<NoValue> members);
  void FilterPreViewSelectFileListLocked();
  // Stores a value under the lock, then rebuilds.
  template <class Change>
  void ChangeThenFilter(Change change);
  // Arms the batch timer when files wait and no timer is pending (lock held); the batch number
  // to post, 0 when none.
  uint64_t ArmBatchLocked();
  void PostBatch(uint64_t batch);
  // The selection's byte total, clamped to the reported type.
  int64_t SelectFileSizeLocked() const;
  bool NoFilterLocked() const { return m_SearchStr.empty() && m_eFilterSize == 0 && m_eFilterTime == 0; }
  void Report();
  // Every change of the global selection goes through these, so the node counts follow it.
  void SelectLocked(const NSFileDataPtr& file);
  void DeselectLocked(const NSFileDataPtr& file);
  // Starts loading what the file `kAhead` places after `at` touches in the selection sets, so a
  // loop over a million files does not wait for each file's cache misses in turn.
  void PrefetchAheadLocked(std::span<const NSFileDataPtr> files, size_t at) const;
  // Bulk changes; the node counts are carried up by the caller's Flush.
  void AddSelectFilesLocked(std::span<const NSFileDataPtr> files);
  void RemoveSelectFilesLocked(std::span<const NSFileDataPtr> files);
  // Runs the change over the files a slice at a time, taking the lock per slice, so that panes
  // reading the model meanwhile wait for one slice, not for a million files; then flushes the
  // node counts.
  template <class Change>
  void ChangeInSlices(const NSFileList& files, Change change);
  // Drops the whole selection when the files hold every checked file (read in slices); false
  // when they do not, or the selection changed meanwhile.
  bool ClearIfCoversSelection(const NSFileList& files);
  // Empties the selection and its counts; the members are handed back, to be let go of outside
  // the lock.
  struct DroppedSelection {
    std::vector<NSFileDataPtr> selected, shown;
  };
  DroppedSelection ClearSelectionLocked();
  // Lets go of the members (without the lock), then gives the sets back their room.
  void Release(DroppedSelection dropped);
  // Gives the selection and the shown node's checked part room for the numbers of members that
  // `counts` names (under the lock), the memory made outside it.
  template <class Counts>
  void MakeSelectionRoom(Counts counts);
  // Adds or removes the files in slices.
  void SelectInSlices(const NSFileList& files, bool select);

  mutable GiveWayMutex m_Mutex;  // guards everything below
  SelectInfoHandler m_HandlerUpdateSelectInfo;
  NewFileHandler m_HandlerThumbListNewFile;
  NewFileHandler m_HandlerFileListNewFile;
  NSOrderedFileSet m_AllSelectFileList;
  NSCheckedCounts m_CheckedCounts;
  // The node's list, shared with a rebuild under way so that it takes no copy under the lock;
  // it grows only while no rebuild runs (new files wait in their batch meanwhile).
  std::shared_ptr<NSFileList> m_PreViewFileList = std::make_shared<NSFileList>();
  FlatPointerMap<NoValue> m_PreViewFileSet;
  NSOrderedFileSet m_PreViewSelectFileList;
  // True while m_PreViewSelectFileList is exactly the selected files of the node list in
  // selection order; adding files then updates it in place instead of rebuilding it.
  bool m_PreViewSelectExact = true;
  ShownList m_FilterPreViewFileList = std::make_shared<const NSFileList>();
  // Counts replacements of m_FilterPreViewFileList.
  uint64_t m_ShownChanges = 0;
  // The last select-all state and what it was computed from.
  struct AllSelectedAnswer {
    static constexpr size_t kUnknown = ~size_t{0};
    uint64_t selectChanges = 0;
    uint64_t shownChanges = 0;
    int32_t state = TreeSelectNone;
    // Shown files not checked, when known: a single check or uncheck then updates the answer
    // instead of walking every shown file again.
    size_t unchecked = kUnknown;
  };
  // Whether the kept answer holds for the current sets.
  bool AllSelectedAnswerCurrentLocked() const;
  // Carries a single check (+1) or uncheck (-1) of a file into a current answer; `changed` is
  // whether the file's membership of the node's checked part changed.
  void FollowSingleCheckLocked(const NSFileDataPtr& file, bool wasCurrent, bool changed, int direction);
  mutable AllSelectedAnswer m_AllSelectedAnswer;
  ResultSortOrder m_eSort = 0;
  ResultSizeFilter m_eFilterSize = 0;
  ResultTimeFilter m_eFilterTime = 0;
  std::string m_SearchStr;
  std::shared_ptr<NSTreeListNode> m_SelectTypeNode;
  std::shared_ptr<NSTreeListNode> m_SelectPathNode;
  std::shared_ptr<NSTreeListNode> m_SelectTimeNode;
  // Node shown, by number: a hook or a batch of an earlier node finds its number outdated.
  uint64_t m_NodeGeneration = 0;
  NSFileList m_NewPreViewFileBuff;
  // A batch's longer shown list is being made; the next batch waits for it.
  bool m_JoiningBatch = false;
  // Number of the armed batch timer; 0 when none is pending.
  uint64_t m_PendingBatch = 0;
  uint64_t m_BatchCounter = 0;
  // Rebuilds under way, and the number of the latest: an older rebuild that ends later is dropped.
  int m_FilterRuns = 0;
  uint64_t m_FilterGeneration = 0;
  std::atomic<int> m_BatchIntervalMs{kNewFileBatchMs};
};
