#include "NSFileThumbPreView.h"

#include "Configuration.h"
#include "LocalizedText.h"
#include "NSFileThumbnailsManager.h"
#include "NSLanguage.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <mutex>

namespace {
constexpr int kStep = NSFileThumbPreViewCell::kSide + NSFileThumbPreView::kSpacing;
}  // namespace

// The scrolled part of the grid: only the tiles in view are its children.
class ThumbGridArea : public QAbstractScrollArea {
 public:
  explicit ThumbGridArea(NSFileThumbPreView* grid) : QAbstractScrollArea(grid), m_Grid(grid) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
  }

 protected:
  void scrollContentsBy(int, int) override {
    m_Grid->RollCollectionViewDidChange();
    m_Grid->LayoutTiles(false);
  }
  void resizeEvent(QResizeEvent* event) override {
    QAbstractScrollArea::resizeEvent(event);
    m_Grid->UpdateScrollRange();
    m_Grid->LayoutTiles(false);
  }

 private:
  NSFileThumbPreView* m_Grid;
};

NSFileThumbPreView::NSFileThumbPreView(std::shared_ptr<NSPreViewFileListManager> manager, QWidget* parent)
    : QWidget(parent), m_Manager(std::move(manager)), m_Shown(m_Manager->FilterPreViewFileList()) {
  // One client for every tile, made on the first request: a connection per tile would pass the
  // service's connection cap on a large grid.
  struct SharedClient {
    std::mutex mutex;
    std::shared_ptr<NSFileThumbnailsManager> client;
  };
  m_Maker = [shared = std::make_shared<SharedClient>()] {
    std::shared_ptr<NSFileThumbnailsManager> client;
    {
      std::lock_guard lock(shared->mutex);
      if (!shared->client) shared->client = NSFileThumbnailsManager::Create();
      client = shared->client;
    }
    return ThumbnailRequest([client](const NSFileDataPtr& file, const FileRequestVolume& volume,
                                     FileImageHandler handler, FileUnansweredHandler unanswered,
                                     FileUnansweredHandler serviceEnded) {
      client->ThumbnailPreview(file, volume, std::move(handler), std::move(unanswered), std::move(serviceEnded));
    });
  };
  handlerShowThumbnail = [] { return Configuration::shareInstance().isShowThumbnail(); };
  m_AllSelectBt = new QCheckBox(this);
  m_AllSelectBt->setTristate(true);
  connect(m_AllSelectBt, &QCheckBox::clicked, this, [this] { AllSelectEvent(); });
  m_Area = new ThumbGridArea(this);
  m_Area->verticalScrollBar()->setSingleStep(30);
  m_LoadThumbImageTime = new QTimer(this);
  m_LoadThumbImageTime->setInterval(kPumpMs);
  connect(m_LoadThumbImageTime, &QTimer::timeout, this, [this] { LoadThumbImageTimeEvent(); });
  m_LoadThumbImageTime->start();
  UpdateLanguage();
  RefreshData();
}

NSFileThumbPreView::~NSFileThumbPreView() = default;

QScrollBar* NSFileThumbPreView::verticalScrollBar() const { return m_Area->verticalScrollBar(); }

int NSFileThumbPreView::Count() const {
  return m_Shown ? static_cast<int>(std::min<size_t>(m_Shown->size(), INT32_MAX)) : 0;
}

int NSFileThumbPreView::Columns() const {
  return std::max(1, (m_Area->viewport()->width() - kSpacing + kSpacing) / kStep);
}

void NSFileThumbPreView::setThumbnailRequestMaker(ThumbnailRequestMaker maker) {
  m_Maker = std::move(maker);
  for (const auto& [index, tile] : m_Visible) tile->setRequestMaker(m_Maker);
  for (NSFileThumbPreViewCell* tile : m_Pool) tile->setRequestMaker(m_Maker);
}

void NSFileThumbPreView::setPumpRunning(bool running) {
  if (running)
    m_LoadThumbImageTime->start();
  else
    m_LoadThumbImageTime->stop();
}

void NSFileThumbPreView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_Area->setGeometry(0, kSelectRowHeight, width(), std::max(0, height() - kSelectRowHeight));
  PlaceSelectBox();
}

void NSFileThumbPreView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shown anew, every file may be asked again.
  m_Unanswered.clear();
  for (const auto& [index, tile] : m_Visible)
    if (!tile->isLoadThumb() && tile->ShowThumb() && !tile->isShowingThumbnail()) Enqueue(tile);
}

void NSFileThumbPreView::PlaceSelectBox() {
  const int boxWidth = m_AllSelectBt->sizeHint().width();
  const bool rtl = NSLanguage::shareInstance().Direction() == 1;
  m_AllSelectBt->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  m_AllSelectBt->setGeometry(rtl ? width() - boxWidth - 3 : 3, 0, boxWidth, kSelectRowHeight);
}

void NSFileThumbPreView::UpdateLanguage() {
  m_AllSelectBt->setText(Tr("全选"));
  m_AllSelectBt->setToolTip(m_AllSelectBt->text());
  PlaceSelectBox();
}

void NSFileThumbPreView::setScanDiskModel(NSDiskModelPtr disk) {
  m_ScanDiskModel = std::move(disk);
  for (const auto& [index, tile] : m_Visible) tile->setScanDiskModel(m_ScanDiskModel);
  for (NSFileThumbPreViewCell* tile : m_Pool) tile->setScanDiskModel(m_ScanDiskModel);
}

void NSFileThumbPreView::RefreshData() {
  std::erase_if(m_Unanswered, [](const auto& entry) { return entry.second.file.expired(); });
  m_Shown = m_Manager->FilterPreViewFileList();
  UpdateScrollRange();
  LayoutTiles(true);
  QPointer<NSFileThumbPreView> self(this);
  m_Manager->setHandlerThumbListNewFile([self](const NSFileList&) {
    if (!self) return;
    // Appended at the end: tiles in view keep their files.
    self->m_Shown = self->m_Manager->FilterPreViewFileList();
    self->UpdateScrollRange();
    self->LayoutTiles(false);
  });
}

void NSFileThumbPreView::ClearData() {
  RefreshData();
  m_Queue.clear();
  m_Unanswered.clear();
}

void NSFileThumbPreView::UpdateScrollRange() {
  const int columns = Columns();
  const int64_t rows = (Count() + columns - 1) / columns;
  const int64_t content = rows * kStep + kSpacing;
  const int64_t range = std::max<int64_t>(0, content - m_Area->viewport()->height());
  QScrollBar* bar = m_Area->verticalScrollBar();
  bar->setPageStep(std::max(1, m_Area->viewport()->height()));
  bar->setRange(0, static_cast<int>(std::min<int64_t>(range, INT32_MAX)));
}

void NSFileThumbPreView::LayoutTiles(bool rebind) {
  const int columns = Columns();
  const int top = m_Area->verticalScrollBar()->value();
  const int height = m_Area->viewport()->height();
  const int count = Count();
  const int64_t firstRow = std::max(0, top - kSpacing) / kStep;
  const int64_t lastRow = (static_cast<int64_t>(top) + height) / kStep;
  const int first = static_cast<int>(std::min<int64_t>(firstRow * columns, count));
  const int end = static_cast<int>(std::min<int64_t>((lastRow + 1) * columns, count));
  // Tiles leaving the view (all of them for a new list) go back to the pool.
  for (auto it = m_Visible.begin(); it != m_Visible.end();) {
    if (rebind || it->first < first || it->first >= end) {
      it->second->hide();
      // A tile out of view asks for nothing until it is bound again.
      std::erase(m_Queue, it->second);
      m_Pool.push_back(it->second);
      it = m_Visible.erase(it);
    } else {
      ++it;
    }
  }
  for (int index = first; index < end; ++index) {
    NSFileThumbPreViewCell* tile = TileFor(index);
    const int row = index / columns, column = index % columns;
    const int x = kSpacing + column * kStep;
    const int y = static_cast<int>(kSpacing + static_cast<int64_t>(row) * kStep - top);
    tile->move(layoutDirection() == Qt::RightToLeft ? m_Area->viewport()->width() - x - tile->width() : x, y);
    tile->show();
  }
}

NSFileThumbPreViewCell* NSFileThumbPreView::TileFor(int index) {
  auto found = m_Visible.find(index);
  if (found != m_Visible.end()) return found->second;
  NSFileThumbPreViewCell* tile = nullptr;
  if (!m_Pool.empty()) {
    tile = m_Pool.back();
    m_Pool.pop_back();
  } else {
    tile = new NSFileThumbPreViewCell(m_Maker, m_Area->viewport());
    QPointer<NSFileThumbPreView> self(this);
    tile->handlerSelect = [self](const NSFileDataPtr& file, bool checked) {
      if (self) self->TileChecked(file, checked);
    };
    tile->handlerPreView = [self](const NSFileDataPtr& file) {
      if (self && self->handlerPreView) self->handlerPreView(file);
    };
    tile->handlerRequeue = [self](NSFileThumbPreViewCell* again) {
      // Asked again only on screen: a grid shown again asks for what its tiles still lack.
      if (self && self->isVisible() && self->InView(again)) self->Enqueue(again);
    };
    tile->handlerUnanswered = [self](NSFileThumbPreViewCell* again, const NSFileDataPtr& file, bool serviceEnded) {
      if (self) self->NoteUnanswered(again, file, serviceEnded);
    };
  }
  m_Visible[index] = tile;
  Bind(tile, index);
  return tile;
}

void NSFileThumbPreView::Bind(NSFileThumbPreViewCell* tile, int index) {
  const NSFileDataPtr& file = (*m_Shown)[static_cast<size_t>(index)];
  // Shown anew, a file no longer asked for on its own is asked again.
  if (RetryOf(file) == Retry::never) m_Unanswered.erase(file.get());
  tile->setScanDiskModel(m_ScanDiskModel);
  tile->setFileData(file, m_Manager->CheckPreViewFileSelectState(file));
  if (tile->ShowThumb()) Enqueue(tile);
}

// An entry stands for the tile, whatever it shows when its turn comes: one entry per tile is
// enough (the queue holds at most the tiles in view).
void NSFileThumbPreView::Enqueue(NSFileThumbPreViewCell* tile) {
  if (std::find(m_Queue.begin(), m_Queue.end(), tile) == m_Queue.end()) m_Queue.push_back(tile);
}

bool NSFileThumbPreView::InView(const NSFileThumbPreViewCell* tile) const {
  return std::any_of(m_Visible.begin(), m_Visible.end(), [tile](const auto& shown) { return shown.second == tile; });
}

bool NSFileThumbPreView::Asked(const NSFileData* file) const {
  const auto asks = [file](const NSFileThumbPreViewCell* tile) { return tile->AskedFile() == file; };
  return std::any_of(m_Visible.begin(), m_Visible.end(), [&](const auto& shown) { return asks(shown.second); }) ||
         std::any_of(m_Pool.begin(), m_Pool.end(), asks);
}

NSFileThumbPreView::Retry NSFileThumbPreView::RetryOf(const NSFileDataPtr& file) const {
  const auto found = m_Unanswered.find(file.get());
  if (found == m_Unanswered.end() || found->second.file.lock() != file) return Retry::now;
  const Unanswered& entry = found->second;
  if (entry.servicesEnded >= kMostServiceEnds || entry.asks >= kMostAsks) return Retry::never;
  return handlerNow() >= entry.notBefore ? Retry::now : Retry::later;
}

void NSFileThumbPreView::NoteUnanswered(NSFileThumbPreViewCell* tile, const NSFileDataPtr& file, bool serviceEnded) {
  Unanswered& entry = m_Unanswered[file.get()];
  // A key taken over by another file starts afresh.
  if (entry.file.lock() != file) {
    entry = Unanswered();
    entry.file = file;
  }
  ++entry.asks;
  if (serviceEnded) ++entry.servicesEnded;
  const auto wait = std::min(kFirstRetryWait * (int64_t{1} << std::min(entry.asks - 1, 15)), kLongestRetryWait);
  entry.notBefore = handlerNow() + wait;
  // The tile waits in the queue for its file's turn, while it is on screen.
  if (tile->ShowThumb() && isVisible() && InView(tile)) Enqueue(tile);
}

void NSFileThumbPreView::RollCollectionViewDidChange() { m_StopScrollTime = kTicksAfterScroll; }

void NSFileThumbPreView::LoadThumbImageTimeEvent() {
  if (m_StopScrollTime >= 1) {
    --m_StopScrollTime;
    return;
  }
  if (handlerShowThumbnail && !handlerShowThumbnail()) return;
  int started = 0;
  std::erase_if(m_Queue, [&](NSFileThumbPreViewCell* tile) {
    if (started == kRequestsPerTick) return false;
    // A tile rebound since it was queued asks only when its file still wants a thumbnail.
    if (tile->isLoadThumb() || !tile->ShowThumb()) return true;
    // A file that got no answer waits its time, and is asked only so often.
    const Retry retry = RetryOf(tile->FileData());
    if (retry == Retry::never) return true;
    if (retry == Retry::later) return false;
    // One request per file at a time: a slow disk is not asked twice for the same bytes. The tile
    // waits its turn until the other tile's request has ended.
    if (Asked(tile->FileData().get())) return false;
    tile->LoadingThumbnails();
    ++started;
    return true;
  });
}

void NSFileThumbPreView::CheckAllSelectState() {
  const int32_t state = m_Manager->isAllSelectPreViewFile();
  m_AllSelectBt->setCheckState(state == TreeSelectAll    ? Qt::Checked
                               : state == TreeSelectNone ? Qt::Unchecked
                                                         : Qt::PartiallyChecked);
}

void NSFileThumbPreView::CheckCellSelectState(const NSFileDataPtr& file) {
  for (const auto& [index, tile] : m_Visible)
    if (!file || tile->FileData() == file)
      tile->SetSelectState(m_Manager->CheckPreViewFileSelectState(tile->FileData()));
  CheckAllSelectState();
}

void NSFileThumbPreView::TileChecked(const NSFileDataPtr& file, bool checked) {
  if (checked)
    m_Manager->AddSelectFile(file);
  else
    m_Manager->RemoveSelectFile(file);
  CheckAllSelectState();
  if (handlerSelectChanged) handlerSelectChanged(file);
}

void NSFileThumbPreView::AllSelectEvent() {
  // A click on a box showing off or mixed checks every shown file, on one showing on unchecks.
  const bool select = m_AllSelectBt->checkState() != Qt::Unchecked;
  if (select) m_AllSelectBt->setCheckState(Qt::Checked);
  if (handlerSelectAll) {
    handlerSelectAll(select);
    return;
  }
  if (select)
    m_Manager->AllSelectPreViewFile();
  else
    m_Manager->AllNoSelectPreViewFile();
  CheckCellSelectState(nullptr);
  if (handlerSelectChanged) handlerSelectChanged(nullptr);
}
