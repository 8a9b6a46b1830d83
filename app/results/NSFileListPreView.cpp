/*
 * Joins a table view, its model and a custom header, and turns clicks into optional callbacks for
 * the owner. A tick goes through the model to the manager and returns as fileCheckChanged, which
 * redraws the header box and reports the file. Header clicks change the selection or ask for a
 * sort; double clicks and the preview button lead to handlerPreView. New files arrive through a
 * handler that RefreshData registers with the manager, so the pane starts following a scan as soon
 * as it is constructed.
 */
#include "NSFileListPreView.h"

#include "PreviewButtonDelegate.h"
#include "RMSecondaryScroller.h"

#include <algorithm>
#include <utility>

#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionButton>
#include <QTableView>
#include <QVBoxLayout>

#include <cstdio>

// Header that draws the select-all box of the check column from the model's header state.
class NSSelectTableHeader : public QHeaderView {
 public:
  // A header created by hand is not clickable by default, unlike the one a table view makes for
  // itself, and sectionClicked would not be emitted.
  explicit NSSelectTableHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) { setSectionsClickable(true); }

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    // The base class may leave its pen, font or clipping changed; the box is drawn with the state
    // from before.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != NSFileListModel::FileSelect || !model()) return;
    // Asked at each paint and not stored, so repainting the header is enough to bring the box up
    // to date.
    const auto state = model()->headerData(logicalIndex, Qt::Horizontal, Qt::CheckStateRole).value<Qt::CheckState>();
    QStyleOptionButton option;
    const int side = style()->pixelMetric(QStyle::PM_IndicatorWidth);
    option.rect = QRect(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    option.state = QStyle::State_Enabled | (state == Qt::Checked          ? QStyle::State_On
                                            : state == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                                            : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter);
  }
};

NSFileListPreView::NSFileListPreView(std::shared_ptr<NSPreViewFileListManager> manager, QWidget* parent)
    : QWidget(parent), m_Manager(std::move(manager)) {
  m_Model = new NSFileListModel(m_Manager, this);
  m_Table = new QTableView(this);
  m_Header = new NSSelectTableHeader(m_Table);
  m_Table->setHorizontalHeader(m_Header);
  m_Table->setModel(m_Model);
  m_Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_Table->setSelectionMode(QAbstractItemView::SingleSelection);
  m_Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_Table->verticalHeader()->hide();
  m_Table->verticalHeader()->setDefaultSectionSize(30);
  m_Table->setShowGrid(false);
  m_Table->setWordWrap(false);
  m_Table->setTextElideMode(Qt::ElideMiddle);
  // Set before the check column is sized, since a style's own minimum could be wider than 30.
  m_Header->setMinimumSectionSize(30);
  // Sections exist only once the model is set, so the widths and resize modes have to follow
  // setModel.
  m_Header->resizeSection(NSFileListModel::FileSelect, 30);
  m_Header->setSectionResizeMode(NSFileListModel::FileSelect, QHeaderView::Fixed);
  FitSectionsToTitles();
  // Name and Path share what the fixed columns leave, at every width.
  m_Header->setSectionResizeMode(NSFileListModel::FileName, QHeaderView::Stretch);
  m_Header->setSectionResizeMode(NSFileListModel::FilePath, QHeaderView::Stretch);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_Table);

  connect(m_Header, &QHeaderView::sectionClicked, this, [this](int section) { HeaderClicked(section); });
  connect(m_Table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    // On the preview button the first click of the two has opened the preview already.
    if (index.column() != NSFileListModel::FilePreView) FileSelectEvent(index);
  });
  auto* previewButtons = new PreviewButtonDelegate(m_Table);
  previewButtons->handlerClicked = [this](const QModelIndex& index) { PreviewEvent(index); };
  m_Table->setItemDelegateForColumn(NSFileListModel::FilePreView, previewButtons);
  RMSecondaryScroller::Install(m_Table);
  // The model signals after the manager has changed, so the header box and the callback both see
  // the new selection.
  connect(m_Model, &NSFileListModel::fileCheckChanged, this, [this](const NSFileDataPtr& file) {
    CheckAllSelectState();
    if (handlerSelectChanged) handlerSelectChanged(file);
  });
  RefreshData();
}

// Reloads the rows first and then registers for new files, so later batches are added to a freshly
// read list.
void NSFileListPreView::RefreshData() {
  m_Model->RefreshData();
  // The manager is shared and can outlive this pane. The QPointer becomes null when the pane is
  // destroyed, and a late call then does nothing.
  QPointer<NSFileListPreView> self(this);
  // The batch passed in is ignored: AppendNewRows fetches the filtered list again, so the table
  // gains just the rows that the filter lets through.
  m_Manager->setHandlerFileListNewFile([self](const NSFileList&) {
    if (self) self->m_Model->AppendNewRows();
  });
}

// Only requests a repaint; the header's paintSection then fetches the state from the model.
void NSFileListPreView::CheckAllSelectState() { m_Header->viewport()->update(); }

void NSFileListPreView::CheckCellSelectState(const NSFileDataPtr& file) {
  m_Model->CheckCellSelectState(file);
  CheckAllSelectState();
}

// Removes no rows by itself: the table shows whatever the manager's list holds now, so the manager
// has to be emptied first.
void NSFileListPreView::ClearData() { RefreshData(); }

void NSFileListPreView::UpdateLanguage() {
  // The titles are looked up in headerData at each request, so the signal is enough to make the
  // header show the new language. The widths are fitted afterwards, to the new titles.
  emit m_Model->headerDataChanged(Qt::Horizontal, 0, NSFileListModel::ColumnCount - 1);
  FitSectionsToTitles();
}

void NSFileListPreView::FitSectionsToTitles() {
  // The designed widths, widened where a language's title needs more.
  static constexpr std::pair<int, int> kWidths[] = {{NSFileListModel::FileSize, 80},
                                                    {NSFileListModel::FileModifyTime, 130},
                                                    {NSFileListModel::FilePreView, 50}};
  // A size title that needs 95 gets 95, while one that needs 60 leaves the column at 80. Each call
  // starts from the designed width, so returning to shorter titles narrows the column again.
  for (const auto& [column, width] : kWidths)
    m_Header->resizeSection(column, std::max(width, m_Header->sectionSizeHint(column)));
}

void NSFileListPreView::HeaderClicked(int section) {
  if (section == NSFileListModel::FileSelect) {
    // A partly checked list counts as not fully selected, so the first click completes the
    // selection and the next one clears it.
    const bool select = m_Manager->isAllSelectPreViewFile() != TreeSelectAll;
    // With this handler set, the early return also skips the redraw and the report below, which
    // then fall to the handler's owner.
    if (handlerSelectAll) {
      handlerSelectAll(select);
      return;
    }
    if (select) m_Manager->AllSelectPreViewFile();
    else m_Manager->AllNoSelectPreViewFile();
    emit m_Model->dataChanged(m_Model->index(0, 0), m_Model->index(m_Model->rowCount() - 1, 0), {Qt::CheckStateRole});
    CheckAllSelectState();
    // Null stands for a change to many files at once, where no single file can be named.
    if (handlerSelectChanged) handlerSelectChanged(nullptr);
    return;
  }
  // Every column except the check box column gets here, the preview column included, so the
  // handler has to cope with "FilePreView" too.
  if (handlerSort) handlerSort(NSFileListModel::ColumnIdentifier(section));
}

// An invalid index becomes row -1, for which FileAt gives null, so both a bad index and a row that
// is gone end in the log line and no preview opens.
void NSFileListPreView::FileSelectEvent(const QModelIndex& index) {
  const int row = index.isValid() ? index.row() : -1;
  NSFileDataPtr file = m_Model->FileAt(row);
  if (!file) {
    std::fprintf(stderr, "【日志】异常 - 文件列表双击预览文件[总数量:%lu][选中:%lu]\n",
                 static_cast<unsigned long>(m_Model->rowCount()), static_cast<unsigned long>(row));
    return;
  }
  if (handlerPreView) handlerPreView(file);
}

// The button's counterpart to FileSelectEvent: a row without a file is ignored with no log entry.
void NSFileListPreView::PreviewEvent(const QModelIndex& index) {
  NSFileDataPtr file = m_Model->FileAt(index.row());
  if (file && handlerPreView) handlerPreView(file);
}
