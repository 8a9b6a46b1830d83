#pragma once
// The grid form of the results page's file pane: a 120 x 120 tile per file of the shown list,
// with a select-all box above. Only the tiles in view exist; they are reused as the grid scrolls.
// Thumbnails are asked for by a pump that starts at most five requests per half second, none
// while the user scrolls and for two ticks after, and at most one per file at a time. A file in
// view whose request got no answer (the service busy, or lost, or ended once) is asked again
// after a wait that grows from kFirstRetryWait, doubling, to kLongestRetryWait, at most kMostAsks
// times while the grid is shown; one whose service ended twice after its request went out (it may
// be what ends it) is not asked again on its own. Either is asked again once its tile is shown
// anew (scrolled back into view, or the grid shown again): it is never taken for a damaged file.

#include "NSFileThumbPreViewCell.h"
#include "NSPreViewFileListManager.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <unordered_map>
#include <memory>
#include <vector>

class QCheckBox;
class QScrollBar;
class QTimer;
class ThumbGridArea;

class NSFileThumbPreView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPumpMs = 500;
  static constexpr int kRequestsPerTick = 5;
  static constexpr int kTicksAfterScroll = 2;
  static constexpr int kSpacing = 5;
  static constexpr int kSelectRowHeight = 25;
  static constexpr int kMostAsks = 6;
  // Ends of the service with a file's request in flight before it is asked again only when shown.
  static constexpr int kMostServiceEnds = 2;
  static constexpr std::chrono::milliseconds kFirstRetryWait{1000};
  static constexpr std::chrono::milliseconds kLongestRetryWait{30000};

  explicit NSFileThumbPreView(std::shared_ptr<NSPreViewFileListManager> manager, QWidget* parent = nullptr);
  ~NSFileThumbPreView() override;

  // Reads the shown list again and (again) takes the model's batches of new files.
  void RefreshData();
  // The select-all box follows the model.
  void CheckAllSelectState();
  // Re-reads the check of every tile showing the file (every tile for none).
  void CheckCellSelectState(const NSFileDataPtr& file);
  void ClearData();
  void UpdateLanguage();
  void setScanDiskModel(NSDiskModelPtr disk);
  void AllSelectEvent();
  // One tick of the thumbnail pump.
  void LoadThumbImageTimeEvent();
  // The user scrolled: the pump skips its next ticks.
  void RollCollectionViewDidChange();

  // The request function maker of new tiles; a thumbnail client each unless replaced (tests).
  void setThumbnailRequestMaker(ThumbnailRequestMaker maker);
  // Whether thumbnails are shown; the setting unless replaced (tests).
  std::function<bool()> handlerShowThumbnail;
  // Stops or restarts the pump's timer (tests drive the ticks themselves).
  void setPumpRunning(bool running);
  // The clock the waits before asking again are measured on; the steady clock unless replaced (tests).
  std::function<std::chrono::steady_clock::time_point()> handlerNow = [] { return std::chrono::steady_clock::now(); };

  std::function<void(const NSFileDataPtr& file)> handlerPreView;
  // The checked set changed through this pane: a tile (its file) or the select-all box (none).
  std::function<void(const NSFileDataPtr& file)> handlerSelectChanged;
  // The select-all box asks to check (true) or uncheck every shown file; unset, the grid changes
  // the model itself and then reports handlerSelectChanged(nullptr).
  std::function<void(bool select)> handlerSelectAll;

  // For the page and tests.
  QCheckBox* AllSelectBt() const { return m_AllSelectBt; }
  QScrollBar* verticalScrollBar() const;
  int Count() const;
  int Columns() const;
  // Tiles in view, by their index in the shown list.
  const std::map<int, NSFileThumbPreViewCell*>& VisibleTiles() const { return m_Visible; }
  size_t QueueLength() const { return m_Queue.size(); }
  int StopScrollTime() const { return m_StopScrollTime; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Shown again, tiles in view still without their thumbnail (one that got no answer) ask again.
  void showEvent(QShowEvent* event) override;

 private:
  friend class ThumbGridArea;
  // Binds the tiles of the indices in view and places them; with `rebind` every tile is bound
  // anew (a new list), else only tiles of indices that came into view.
  void LayoutTiles(bool rebind);
  void UpdateScrollRange();
  NSFileThumbPreViewCell* TileFor(int index);
  void Bind(NSFileThumbPreViewCell* tile, int index);
  void Enqueue(NSFileThumbPreViewCell* tile);
  bool InView(const NSFileThumbPreViewCell* tile) const;
  // A tile's request for the file is in flight.
  bool Asked(const NSFileData* file) const;
  // Whether the file, which got no answer before, may be asked now, later, or not again.
  enum class Retry { now, later, never };
  Retry RetryOf(const NSFileDataPtr& file) const;
  void NoteUnanswered(NSFileThumbPreViewCell* tile, const NSFileDataPtr& file, bool serviceEnded);
  void TileChecked(const NSFileDataPtr& file, bool checked);
  void PlaceSelectBox();

  std::shared_ptr<NSPreViewFileListManager> m_Manager;
  NSPreViewFileListManager::ShownList m_Shown;
  NSDiskModelPtr m_ScanDiskModel;
  ThumbnailRequestMaker m_Maker;
  QCheckBox* m_AllSelectBt = nullptr;
  ThumbGridArea* m_Area = nullptr;
  QTimer* m_LoadThumbImageTime = nullptr;
  int m_StopScrollTime = 0;
  std::map<int, NSFileThumbPreViewCell*> m_Visible;
  std::vector<NSFileThumbPreViewCell*> m_Pool;
  // Tiles waiting for a request, oldest first, each once.
  std::vector<NSFileThumbPreViewCell*> m_Queue;
  // Files whose requests got no answer while the grid was shown.
  struct Unanswered {
    std::weak_ptr<NSFileData> file;  // the key's file, while it lives
    int asks = 0;                    // requests that got no answer
    std::chrono::steady_clock::time_point notBefore;
    int servicesEnded = 0;  // of those, requests whose service ended after they went out
  };
  std::unordered_map<const NSFileData*, Unanswered> m_Unanswered;
};
