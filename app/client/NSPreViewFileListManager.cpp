#include "NSPreViewFileListManager.h"

#include "LockedCopy.h"
#include "MainQueue.h"
#include "NSShownListFilter.h"
#include "OffMainThread.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <tuple>
#include <utility>

namespace {
FlatPointerMap<NoValue> MembersOf(const NSFileList& files) {
  FlatPointerMap<NoValue> members;
  members.reserve(files.size());
  for (const NSFileDataPtr& file : files) members.emplace(file.get());
  return members;
}
}  // namespace

const std::shared_ptr<NSPreViewFileListManager>& NSPreViewFileListManager::shareInstance() {
  static const std::shared_ptr<NSPreViewFileListManager> instance = Create();
  return instance;
}

std::shared_ptr<NSPreViewFileListManager> NSPreViewFileListManager::Create() {
  return std::shared_ptr<NSPreViewFileListManager>(new NSPreViewFileListManager());
}

NSPreViewFileListManager::~NSPreViewFileListManager() {
  for (const auto& node : {m_SelectTypeNode, m_SelectPathNode, m_SelectTimeNode})
    if (node) node->setHandlerAddNewFile(nullptr);
}

void NSPreViewFileListManager::setHandlerUpdateSelectInfo(SelectInfoHandler handler) {
  std::lock_guard lock(m_Mutex);
  m_HandlerUpdateSelectInfo = std::move(handler);
}

void NSPreViewFileListManager::setHandlerThumbListNewFile(NewFileHandler handler) {
  std::lock_guard lock(m_Mutex);
  m_HandlerThumbListNewFile = std::move(handler);
}

void NSPreViewFileListManager::setHandlerFileListNewFile(NewFileHandler handler) {
  std::lock_guard lock(m_Mutex);
  m_HandlerFileListNewFile = std::move(handler);
}

void NSPreViewFileListManager::SetSelectTypeNode(const std::shared_ptr<NSTreeListNode>& node) {
  SetSelectNode(NodeKind::type, node);
}
void NSPreViewFileListManager::SetSelectPathNode(const std::shared_ptr<NSTreeListNode>& node) {
  SetSelectNode(NodeKind::path, node);
}
void NSPreViewFileListManager::SetSelectTimeNode(const std::shared_ptr<NSTreeListNode>& node) {
  SetSelectNode(NodeKind::time, node);
}

std::shared_ptr<NSTreeListNode> NSPreViewFileListManager::ShownNodeLocked() const {
  if (m_SelectTypeNode) return m_SelectTypeNode;
  if (m_SelectPathNode) return m_SelectPathNode;
  return m_SelectTimeNode;
}

void NSPreViewFileListManager::SetSelectNode(NodeKind kind, const std::shared_ptr<NSTreeListNode>& node) {
  std::shared_ptr<NSTreeListNode> previous;
  uint64_t generation = 0;
  {
    std::lock_guard lock(m_Mutex);
    previous = ShownNodeLocked();
    // A batch of the old node would land in the new node's list: drop it (the new node's list
    // is read afresh below, so nothing is lost).
    m_PendingBatch = 0;
    m_NewPreViewFileBuff.clear();
    generation = ++m_NodeGeneration;
    m_SelectTypeNode = kind == NodeKind::type ? node : nullptr;
    m_SelectPathNode = kind == NodeKind::path ? node : nullptr;
    m_SelectTimeNode = kind == NodeKind::time ? node : nullptr;
  }
  if (previous && previous != node) previous->setHandlerAddNewFile(nullptr);
  if (!node) return;
  // The hook goes in before the copy: a file filed in between arrives twice and is kept once.
  AddNewPreViewFileBuff(node, generation);
  // Room for a quarter more: the files a scan adds to the shown node then join it without
  // moving the whole list while the model's lock is held.
  auto files = std::make_shared<NSFileList>();
  const size_t count = node->ScanFileListNum();
  files->reserve(count + count / 4);
  node->ReadScanFileList([&files](const NSFileList& read) { files->insert(files->end(), read.begin(), read.end()); });
  FlatPointerMap<NoValue> members = MembersOf(*files);
  std::shared_ptr<NSFileList> old;
  {
    std::lock_guard lock(m_Mutex);
    if (generation != m_NodeGeneration) return;  // another node was shown meanwhile
    old = SetPreViewFileListLocked(std::move(files), std::move(members));
  }
  RunOffMainThread([old = std::move(old)] {});
  Filter();
}

void NSPreViewFileListManager::SetPreViewFileList(NSFileList list) {
  auto files = std::make_shared<NSFileList>(std::move(list));
  FlatPointerMap<NoValue> members = MembersOf(*files);
  std::shared_ptr<NSFileList> old;
  {
    std::lock_guard lock(m_Mutex);
    old = SetPreViewFileListLocked(std::move(files), std::move(members));
  }
  RunOffMainThread([old = std::move(old)] {});
  Filter();
}

std::shared_ptr<NSFileList> NSPreViewFileListManager::SetPreViewFileListLocked(std::shared_ptr<NSFileList> list,
                                                                               FlatPointerMap<NoValue> members) {
  std::swap(m_PreViewFileList, list);
  m_PreViewFileSet = std::move(members);
  FilterPreViewSelectFileListLocked();
  return list;
}

void NSPreViewFileListManager::FilterPreViewSelectFileListLocked() {
  m_PreViewSelectFileList.clear();
  m_PreViewSelectFileList.reserve(std::min(m_AllSelectFileList.size(), m_PreViewFileSet.size()));
  m_AllSelectFileList.forEach([this](const NSFileDataPtr& file) {
    if (m_PreViewFileSet.contains(file.get())) m_PreViewSelectFileList.append(file);
  });
  m_PreViewSelectExact = true;
}

void NSPreViewFileListManager::Filter() {
  std::shared_ptr<const NSFileList> nodeFiles;
  NSShownListCodes codes;
  uint64_t generation = 0;
  {
    std::lock_guard lock(m_Mutex);
    nodeFiles = m_PreViewFileList;
    codes = {m_SearchStr, m_eFilterSize, m_eFilterTime, m_eSort};
    generation = ++m_FilterGeneration;
    ++m_FilterRuns;
  }
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  ShownList shown = SharedReleasedOffMainThread(FilterShownList(*nodeFiles, codes, now));
  // Let go of before the run ends: the node's list grows in place only when nobody shares it.
  nodeFiles.reset();
  uint64_t batch = 0;
  ShownList replaced;
  {
    std::lock_guard lock(m_Mutex);
    --m_FilterRuns;
    // A rebuild begun later has seen newer values; this older one must not overwrite it.
    if (generation == m_FilterGeneration) {
      replaced = std::exchange(m_FilterPreViewFileList, std::move(shown));
      ++m_ShownChanges;
    }
    if (m_FilterRuns == 0) batch = ArmBatchLocked();
  }
  replaced.reset();
  PostBatch(batch);
}

bool NSPreViewFileListManager::isFilter() const {
  std::lock_guard lock(m_Mutex);
  return m_FilterRuns > 0;
}

template <class Change>
void NSPreViewFileListManager::ChangeThenFilter(Change change) {
  {
    std::lock_guard lock(m_Mutex);
    change();
  }
  Filter();
}

void NSPreViewFileListManager::ClearData() {
  std::shared_ptr<NSTreeListNode> previous;
  std::shared_ptr<NSFileList> nodeFiles = std::make_shared<NSFileList>();
  ShownList shown;
  {
    std::lock_guard lock(m_Mutex);
    previous = ShownNodeLocked();
    m_AllSelectFileList.clear();
    m_CheckedCounts.clear();
    std::swap(m_PreViewFileList, nodeFiles);
    m_PreViewFileSet.clear();
    m_PreViewSelectFileList.clear();
    m_PreViewSelectExact = true;
    shown = std::exchange(m_FilterPreViewFileList, std::make_shared<const NSFileList>());
    ++m_ShownChanges;
    m_SelectTypeNode = m_SelectPathNode = m_SelectTimeNode = nullptr;
    ++m_NodeGeneration;
    ++m_FilterGeneration;  // a rebuild under way must not bring the old list back
    m_SearchStr.clear();
    m_eSort = m_eFilterSize = m_eFilterTime = 0;
    m_PendingBatch = 0;
    m_NewPreViewFileBuff.clear();
  }
  if (previous) previous->setHandlerAddNewFile(nullptr);
  RunOffMainThread([nodeFiles = std::move(nodeFiles)] {});
}

void NSPreViewFileListManager::SetSearch(std::string text) {
  ChangeThenFilter([&] { m_SearchStr = std::move(text); });
}

void NSPreViewFileListManager::SetFilter(ResultSizeFilter size, ResultTimeFilter time) {
  ChangeThenFilter([&] {
    m_eFilterSize = size;
    m_eFilterTime = time;
  });
}

void NSPreViewFileListManager::setESort(ResultSortOrder sort) {
  ChangeThenFilter([&] { m_eSort = sort; });
}

void NSPreViewFileListManager::setEFilterSize(ResultSizeFilter size) {
  ChangeThenFilter([&] { m_eFilterSize = size; });
}

void NSPreViewFileListManager::setEFilterTime(ResultTimeFilter time) {
  ChangeThenFilter([&] { m_eFilterTime = time; });
}

void NSPreViewFileListManager::Report() {
  SelectInfoHandler handler;
  uint64_t count = 0;
  int64_t bytes = 0;
  {
    std::lock_guard lock(m_Mutex);
    handler = m_HandlerUpdateSelectInfo;
    count = m_AllSelectFileList.size();
    bytes = SelectFileSizeLocked();
  }
  if (handler) handler(count, bytes);
}

void NSPreViewFileListManager::AddSelectFileList(const NSFileList& files) {
  SelectInSlices(files, true);
  Report();
}

void NSPreViewFileListManager::RemoveSelectFileList(const NSFileList& files) {
  SelectInSlices(files, false);
  Report();
}

void NSPreViewFileListManager::AddSelectNodeFiles(const NSTreeListNode& node) {
  node.ReadScanFileList([this](const NSFileList& files) { SelectInSlices(files, true); });
  Report();
}

void NSPreViewFileListManager::RemoveSelectNodeFiles(const NSTreeListNode& node) {
  node.ReadScanFileList([this](const NSFileList& files) {
    if (!ClearIfCoversSelection(files)) SelectInSlices(files, false);
  });
  Report();
}

bool NSPreViewFileListManager::ClearIfCoversSelection(const NSFileList& files) {
  // Reading is far cheaper than removing file by file: when the files hold every checked one
  // (unchecking the top node), the whole selection is dropped at once.
  constexpr size_t kSlice = 16384;
  uint64_t changes = 0;
  size_t covered = 0;
  for (size_t begin = 0; begin < files.size(); begin += kSlice) {
    if (begin != 0) m_Mutex.GiveWay();
    std::lock_guard lock(m_Mutex);
    if (begin == 0) {
      if (m_AllSelectFileList.empty() || files.size() < m_AllSelectFileList.size()) return false;
      changes = m_AllSelectFileList.Changes();
    } else if (changes != m_AllSelectFileList.Changes()) {
      return false;
    }
    const size_t end = std::min(files.size(), begin + kSlice);
    for (size_t place = begin; place < end; ++place)
      if (m_AllSelectFileList.contains(files[place])) ++covered;
  }
  DroppedSelection dropped;
  {
    std::lock_guard lock(m_Mutex);
    // The lists of a node hold each file once, so as many hits as members means all of them.
    if (files.empty() || changes != m_AllSelectFileList.Changes() || covered != m_AllSelectFileList.size())
      return false;
    dropped = ClearSelectionLocked();
  }
  Release(std::move(dropped));
  return true;
}

void NSPreViewFileListManager::Release(DroppedSelection dropped) {
  dropped.selected.clear();
  dropped.shown.clear();
  std::lock_guard lock(m_Mutex);
  m_AllSelectFileList.GiveBackRoom(dropped.selected);
  m_PreViewSelectFileList.GiveBackRoom(dropped.shown);
}

NSPreViewFileListManager::DroppedSelection NSPreViewFileListManager::ClearSelectionLocked() {
  DroppedSelection dropped{m_AllSelectFileList.TakeMembers(), m_PreViewSelectFileList.TakeMembers()};
  m_CheckedCounts.clear();
  m_PreViewSelectExact = true;
  return dropped;
}

template <class Change>
void NSPreViewFileListManager::ChangeInSlices(const NSFileList& files, Change change) {
  // Well under a millisecond of work: a pane painting meanwhile waits for one slice per read.
  constexpr size_t kSlice = 2048;
  const std::span<const NSFileDataPtr> all(files);
  size_t begin = 0;
  do {
    if (begin != 0) m_Mutex.GiveWay();
    const size_t count = std::min(kSlice, all.size() - begin);
    std::lock_guard lock(m_Mutex);
    change(all.subspan(begin, count));
    begin += count;
    // The counts wait in their pending changes until the last slice: one walk up the trees.
    if (begin == all.size()) m_CheckedCounts.Flush();
  } while (begin < all.size());
}

template <class Counts>
void NSPreViewFileListManager::MakeSelectionRoom(Counts counts) {
  size_t selected = 0, part = 0;
  bool selectedFits = true, partFits = true;
  {
    std::lock_guard lock(m_Mutex);
    std::tie(selected, part) = counts();
    selectedFits = m_AllSelectFileList.HasRoomFor(selected);
    partFits = m_PreViewSelectFileList.HasRoomFor(part);
  }
  if (selectedFits && partFits) return;
  NSOrderedFileSet::Room selectedRoom, partRoom;
  if (!selectedFits) selectedRoom = NSOrderedFileSet::MakeRoom(selected);
  if (!partFits) partRoom = NSOrderedFileSet::MakeRoom(part);
  std::lock_guard lock(m_Mutex);
  m_AllSelectFileList.TakeRoom(selectedRoom);
  m_PreViewSelectFileList.TakeRoom(partRoom);
}  // the old memory goes here, outside the lock

void NSPreViewFileListManager::SelectInSlices(const NSFileList& files, bool select) {
  if (select) {
    // Room for the whole list at once: growing slice by slice would move every entry again.
    MakeSelectionRoom([&] {
      const size_t part = m_PreViewSelectExact ? std::min(m_PreViewFileSet.size(), m_PreViewSelectFileList.size() + files.size()) : 0;
      return std::pair{m_AllSelectFileList.size() + files.size(), part};
    });
    std::lock_guard lock(m_Mutex);
    m_AllSelectFileList.reserve(m_AllSelectFileList.size() + files.size());
    if (m_PreViewSelectExact)
      m_PreViewSelectFileList.reserve(std::min(m_PreViewFileSet.size(), m_PreViewSelectFileList.size() + files.size()));
  }
  ChangeInSlices(files, [this, select](std::span<const NSFileDataPtr> slice) {
    if (select)
      AddSelectFilesLocked(slice);
    else
      RemoveSelectFilesLocked(slice);
  });
}

void NSPreViewFileListManager::PrefetchAheadLocked(std::span<const NSFileDataPtr> files, size_t at) const {
  constexpr size_t kAhead = 16;
  if (at + kAhead >= files.size()) return;
  const NSFileData* file = files[at + kAhead].get();
  __builtin_prefetch(file);
  m_AllSelectFileList.Prefetch(file);
  m_PreViewSelectFileList.Prefetch(file);
  m_PreViewFileSet.Prefetch(file);
}

void NSPreViewFileListManager::AddSelectFilesLocked(std::span<const NSFileDataPtr> files) {
  if (m_PreViewSelectExact) {
    // Moving a file to the end of the selection moves it to the end of the shown node's part
    // too, so that part follows file by file and stays what a rebuild would make.
    for (size_t at = 0; at < files.size(); ++at) {
      PrefetchAheadLocked(files, at);
      const NSFileDataPtr& file = files[at];
      SelectLocked(file);
      if (file && m_PreViewFileSet.contains(file.get())) m_PreViewSelectFileList.append(file);
    }
  } else {
    for (size_t at = 0; at < files.size(); ++at) {
      PrefetchAheadLocked(files, at);
      SelectLocked(files[at]);
    }
    FilterPreViewSelectFileListLocked();
  }
}

void NSPreViewFileListManager::RemoveSelectFilesLocked(std::span<const NSFileDataPtr> files) {
  for (size_t at = 0; at < files.size(); ++at) {
    PrefetchAheadLocked(files, at);
    DeselectLocked(files[at]);
    m_PreViewSelectFileList.remove(files[at].get());
  }
}

void NSPreViewFileListManager::AddSelectFile(const NSFileDataPtr& file) {
  if (!file) return;
  {
    std::lock_guard lock(m_Mutex);
    const bool wasCurrent = AllSelectedAnswerCurrentLocked();
    const bool added = m_PreViewSelectFileList.append(file);
    FollowSingleCheckLocked(file, wasCurrent, added, +1);
    if (!m_PreViewFileSet.contains(file.get())) m_PreViewSelectExact = false;
    SelectLocked(file);
    m_CheckedCounts.Flush();
  }
  Report();
}

void NSPreViewFileListManager::RemoveSelectFile(const NSFileDataPtr& file) {
  {
    std::lock_guard lock(m_Mutex);
    const bool wasCurrent = AllSelectedAnswerCurrentLocked();
    const bool removed = m_PreViewSelectFileList.remove(file.get());
    FollowSingleCheckLocked(file, wasCurrent, removed, -1);
    if (file) DeselectLocked(file);
    m_CheckedCounts.Flush();
  }
  Report();
}

bool NSPreViewFileListManager::AllSelectedAnswerCurrentLocked() const {
  // A set with members has changed at least once, so the unfilled answer never matches.
  return m_AllSelectedAnswer.selectChanges == m_PreViewSelectFileList.Changes() &&
         m_AllSelectedAnswer.shownChanges == m_ShownChanges;
}

void NSPreViewFileListManager::FollowSingleCheckLocked(const NSFileDataPtr& file, bool wasCurrent, bool changed,
                                                       int direction) {
  AllSelectedAnswer& answer = m_AllSelectedAnswer;
  if (!wasCurrent) return;
  // The shown list is the node's list, each file once, unless a search, a filter, a file listed
  // twice or a batch not joined yet makes the counts differ: then whether the file is shown is
  // not known without a walk.
  const bool shownIsNode = m_FilterPreViewFileList->size() == m_PreViewFileSet.size() &&
                           m_PreViewFileList->size() == m_PreViewFileSet.size();
  if (changed && shownIsNode && m_PreViewFileSet.contains(file.get())) {
    if (answer.unchecked != AllSelectedAnswer::kUnknown) {
      if (direction > 0) --answer.unchecked;
      else ++answer.unchecked;
      answer.state = answer.unchecked == 0 ? TreeSelectAll : TreeSelectSome;
    } else if (direction > 0) {
      return;  // some shown file was unchecked: whether this was the last needs the walk
    }  // else one more unchecked file leaves the state at "some"
  } else if (changed && !shownIsNode) {
    return;
  }
  answer.selectChanges = m_PreViewSelectFileList.Changes();
}

void NSPreViewFileListManager::AllSelectPreViewFile() {
  MakeSelectionRoom([this] {
    const size_t shown = m_FilterPreViewFileList->size();
    return std::pair{m_AllSelectFileList.size() + shown, shown};
  });
  ShownList shown;
  {
    std::lock_guard lock(m_Mutex);
    shown = m_FilterPreViewFileList;
    m_PreViewSelectFileList.clear();
    m_PreViewSelectFileList.reserve(shown->size());
    m_AllSelectFileList.reserve(m_AllSelectFileList.size() + shown->size());
    // Selected files of the node that the search or filters hide are left out.
    m_PreViewSelectExact = false;
  }
  ChangeInSlices(*shown, [this](std::span<const NSFileDataPtr> slice) {
    for (size_t at = 0; at < slice.size(); ++at) {
      PrefetchAheadLocked(slice, at);
      m_PreViewSelectFileList.append(slice[at]);
      SelectLocked(slice[at]);
    }
  });
  Report();
}

void NSPreViewFileListManager::AllNoSelectPreViewFile() {
  NSOrderedFileSet taken;
  DroppedSelection dropped;
  bool whole = false;
  {
    std::lock_guard lock(m_Mutex);
    // The node's checked files are a part of the selection: when they are all of it, it is
    // dropped at once.
    whole = m_PreViewSelectFileList.size() == m_AllSelectFileList.size();
    if (whole) {
      dropped = ClearSelectionLocked();
    } else {
      std::swap(taken, m_PreViewSelectFileList);
      // The fresh set counts its changes from naught again: the kept answer must not match it.
      m_AllSelectedAnswer = {};
    }
  }
  if (whole)
    Release(std::move(dropped));
  else
    ChangeInSlices(taken.list(), [this](std::span<const NSFileDataPtr> slice) {
      for (const NSFileDataPtr& file : slice) DeselectLocked(file);
    });
  Report();
}

int32_t NSPreViewFileListManager::CheckTreeSelectState(const NSFileList& files) const {
  std::lock_guard lock(m_Mutex);
  if (files.empty() || m_AllSelectFileList.empty()) return TreeSelectNone;
  size_t selected = 0;
  for (const NSFileDataPtr& file : files)
    if (m_AllSelectFileList.contains(file)) ++selected;
  if (selected == 0) return TreeSelectNone;
  return selected == files.size() ? TreeSelectAll : TreeSelectSome;
}

int32_t NSPreViewFileListManager::NodeSelectState(const NSTreeListNode& node) const {
  // The file count first: it takes the trees' lock, which is never taken inside this model's.
  const size_t files = node.ScanFileListNum();
  std::lock_guard lock(m_Mutex);
  const uint64_t checked = m_CheckedCounts.Count(&node);
  if (files == 0 || checked == 0) return TreeSelectNone;
  return checked >= files ? TreeSelectAll : TreeSelectSome;
}

void NSPreViewFileListManager::SelectLocked(const NSFileDataPtr& file) {
  if (m_AllSelectFileList.append(file)) m_CheckedCounts.Change(*file, +1);
}

void NSPreViewFileListManager::DeselectLocked(const NSFileDataPtr& file) {
  if (m_AllSelectFileList.remove(file.get())) m_CheckedCounts.Change(*file, -1);
}

bool NSPreViewFileListManager::CheckPreViewFileSelectState(const NSFileDataPtr& file) const {
  std::lock_guard lock(m_Mutex);
  return m_PreViewSelectFileList.contains(file);
}

bool NSPreViewFileListManager::isSelected(const NSFileDataPtr& file) const {
  std::lock_guard lock(m_Mutex);
  return m_AllSelectFileList.contains(file);
}

int32_t NSPreViewFileListManager::isAllSelectPreViewFile() const {
  std::lock_guard lock(m_Mutex);
  if (m_PreViewSelectFileList.empty()) return TreeSelectNone;
  const NSFileList& shown = *m_FilterPreViewFileList;
  if (shown.empty()) return TreeSelectSome;
  // Every repaint asks; the walk over a million shown files runs once per change.
  AllSelectedAnswer& answer = m_AllSelectedAnswer;
  if (AllSelectedAnswerCurrentLocked()) return answer.state;
  int32_t state = TreeSelectAll;
  for (const NSFileDataPtr& file : shown)
    if (!m_PreViewSelectFileList.contains(file)) {
      state = TreeSelectSome;
      break;
    }
  answer = {m_PreViewSelectFileList.Changes(), m_ShownChanges, state,
            state == TreeSelectAll ? 0 : AllSelectedAnswer::kUnknown};
  return state;
}

NSFileList NSPreViewFileListManager::AllSelectFileList() const {
  std::lock_guard lock(m_Mutex);
  return m_AllSelectFileList.list();
}

uint64_t NSPreViewFileListManager::AllSelectFileNum() const {
  std::lock_guard lock(m_Mutex);
  return m_AllSelectFileList.size();
}

int64_t NSPreViewFileListManager::SelectFileSize() const {
  std::lock_guard lock(m_Mutex);
  return SelectFileSizeLocked();
}

int64_t NSPreViewFileListManager::SelectFileSizeLocked() const {
  return static_cast<int64_t>(std::min<uint64_t>(m_AllSelectFileList.ByteTotal(), std::numeric_limits<int64_t>::max()));
}

NSFileList NSPreViewFileListManager::PreViewFileList() const {
  std::lock_guard lock(m_Mutex);
  return *m_PreViewFileList;
}

NSFileList NSPreViewFileListManager::PreViewSelectFileList() const {
  std::lock_guard lock(m_Mutex);
  return m_PreViewSelectFileList.list();
}

NSPreViewFileListManager::ShownList NSPreViewFileListManager::FilterPreViewFileList() const {
  return LockedCopy(m_Mutex, m_FilterPreViewFileList);
}

std::string NSPreViewFileListManager::SearchStr() const { return LockedCopy(m_Mutex, m_SearchStr); }
ResultSortOrder NSPreViewFileListManager::eSort() const { return LockedCopy(m_Mutex, m_eSort); }
ResultSizeFilter NSPreViewFileListManager::eFilterSize() const { return LockedCopy(m_Mutex, m_eFilterSize); }
ResultTimeFilter NSPreViewFileListManager::eFilterTime() const { return LockedCopy(m_Mutex, m_eFilterTime); }
std::shared_ptr<NSTreeListNode> NSPreViewFileListManager::SelectTypeNode() const {
  return LockedCopy(m_Mutex, m_SelectTypeNode);
}
std::shared_ptr<NSTreeListNode> NSPreViewFileListManager::SelectPathNode() const {
  return LockedCopy(m_Mutex, m_SelectPathNode);
}
std::shared_ptr<NSTreeListNode> NSPreViewFileListManager::SelectTimeNode() const {
  return LockedCopy(m_Mutex, m_SelectTimeNode);
}
bool NSPreViewFileListManager::isBatchPending() const {
  std::lock_guard lock(m_Mutex);
  return m_PendingBatch != 0;
}

void NSPreViewFileListManager::AddNewPreViewFileBuff(const std::shared_ptr<NSTreeListNode>& node, uint64_t generation) {
  std::weak_ptr<NSPreViewFileListManager> weak = weak_from_this();
  node->setHandlerAddNewFile([weak, generation](const NSFileDataPtr& file) {
    if (auto self = weak.lock()) self->AddNewFile(file, generation);
  });
}

void NSPreViewFileListManager::AddNewFile(const NSFileDataPtr& file, uint64_t generation) {
  uint64_t batch = 0;
  {
    std::lock_guard lock(m_Mutex);
    if (generation != m_NodeGeneration) return;  // a file of a node no longer shown
    m_NewPreViewFileBuff.push_back(file);
    // During a rebuild the files wait; its end arms the timer.
    if (m_FilterRuns == 0) batch = ArmBatchLocked();
  }
  PostBatch(batch);
}

uint64_t NSPreViewFileListManager::ArmBatchLocked() {
  if (m_PendingBatch != 0 || m_NewPreViewFileBuff.empty()) return 0;
  return m_PendingBatch = ++m_BatchCounter;
}

void NSPreViewFileListManager::PostBatch(uint64_t batch) {
  if (batch == 0) return;
  std::weak_ptr<NSPreViewFileListManager> weak = weak_from_this();
  PostToMainQueue(
      [weak, batch] {
        auto self = weak.lock();
        if (!self) return;
        {
          std::lock_guard lock(self->m_Mutex);
          if (self->m_PendingBatch != batch) return;  // cancelled by a node switch or a clear
        }
        // Filing the batch into the node's member set may grow a set of a million files.
        RunOffMainThread([self] { self->NewPreViewFileNotice(); });
      },
      m_BatchIntervalMs.load());
}

void NSPreViewFileListManager::NewPreViewFileNotice() {
  NSFileList batch;
  ShownList base;
  uint64_t changes = 0;
  {
    std::lock_guard lock(m_Mutex);
    m_PendingBatch = 0;
    // The files wait for the end of a rebuild or of the join of the batch before, which arms a new batch.
    if (m_FilterRuns > 0 || m_JoiningBatch) return;
    for (const NSFileDataPtr& file : m_NewPreViewFileBuff)
      if (m_PreViewFileSet.emplace(file.get()).second) {
        batch.push_back(file);
        // A checked file joining the node is not in the node's selected part until a rebuild.
        if (m_AllSelectFileList.contains(file)) m_PreViewSelectExact = false;
      }
    m_NewPreViewFileBuff.clear();
    if (batch.empty()) return;
    // No rebuild runs, so no snapshot of the node's list should be alive; copied if one is.
    if (m_PreViewFileList.use_count() > 1) m_PreViewFileList = std::make_shared<NSFileList>(*m_PreViewFileList);
    m_PreViewFileList->insert(m_PreViewFileList->end(), batch.begin(), batch.end());
    if (!NoFilterLocked() || m_eSort != 0) {
      // Searched, filtered or sorted: the batch joins the shown list at the next rebuild.
      return;
    }
    base = m_FilterPreViewFileList;
    changes = m_ShownChanges;
    m_JoiningBatch = true;
  }
  // The shown list with the batch at its end is made off the main thread, then handed back.
  std::weak_ptr<NSPreViewFileListManager> weak = weak_from_this();
  RunOffMainThread([weak, base = std::move(base), batch = std::move(batch), changes]() mutable {
    NSFileList grown;
    grown.reserve(base->size() + batch.size());
    grown.insert(grown.end(), base->begin(), base->end());
    grown.insert(grown.end(), batch.begin(), batch.end());
    base.reset();
    ShownList shown = SharedReleasedOffMainThread(std::move(grown));
    PostToMainQueue([weak, shown = std::move(shown), batch = std::move(batch), changes] {
      if (auto self = weak.lock()) self->JoinBatch(shown, batch, changes);
    });
  });
}

void NSPreViewFileListManager::JoinBatch(const ShownList& shown, const NSFileList& batch, uint64_t changes) {
  NewFileHandler thumb, list;
  uint64_t next = 0;
  {
    std::lock_guard lock(m_Mutex);
    m_JoiningBatch = false;
    // A rebuild or a clear since has made the shown list afresh, from the node's list that holds
    // the batch already.
    const bool current = changes == m_ShownChanges;
    if (current) {
      m_FilterPreViewFileList = shown;
      ++m_ShownChanges;
      thumb = m_HandlerThumbListNewFile;
      list = m_HandlerFileListNewFile;
    }
    if (m_FilterRuns == 0) next = ArmBatchLocked();
  }
  PostBatch(next);
  if (thumb) thumb(batch);
  if (list) list(batch);
}
