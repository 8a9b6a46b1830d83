#include "NSResultTreePane.h"

#include "FileTypeIcon.h"
#include "LeftToRightRun.h"
#include "LocalizedText.h"
#include "NSFilePathNode.h"
#include "NSFileTimeNode.h"
#include "NSFileTypeNode.h"
#include "NamedImage.h"
#include "PlainText.h"

#include <QHeaderView>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Bounds the walk of a tree read from a disk's folder structure.
constexpr int kMaxDepth = 64;
constexpr int kNodeIconSide = 20;

int RowDepth(const QTreeWidgetItem* item) {
  int depth = 0;
  for (const QTreeWidgetItem* up = item->parent(); up && depth <= kMaxDepth; up = up->parent()) ++depth;
  return depth;
}

// Rows a few pixels taller than the font: marks above capitals ("Ü") and those a name spells as
// combining characters (drawn with a fallback font) would be cut off at the bare line height.
class RoomyRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), option.fontMetrics.height() + kRowPadding));
    return size;
  }
  static constexpr int kRowPadding = 6;
};
}  // namespace

NSResultTreePane::NSResultTreePane(std::shared_ptr<NSPreViewFileListManager> manager, QWidget* parent)
    : QWidget(parent), m_Manager(std::move(manager)) {
  m_Stack = new QStackedWidget(this);
  for (int mode = 0; mode < 3; ++mode) {
    auto* view = new QTreeWidget(m_Stack);
    view->setColumnCount(1);
    view->header()->hide();
    view->setUniformRowHeights(true);
    view->setItemDelegate(new RoomyRowDelegate(view));
    view->setIconSize(QSize(kNodeIconSide, kNodeIconSide));
    m_Trees[mode].view = view;
    m_Stack->addWidget(view);
    // A row's child rows are made when it is first expanded, and caught up when it is again.
    connect(view, &QTreeWidget::itemExpanded, this, [this, mode](QTreeWidgetItem* item) {
      QScopedValueRollback<bool> updating(m_Updating, true);
      SyncRow(mode, item, RowDepth(item));
    });
    connect(view, &QTreeWidget::itemChanged, this,
            [this, mode](QTreeWidgetItem* item, int) { ItemChanged(mode, item); });
    connect(view, &QTreeWidget::currentItemChanged, this, [this, mode](QTreeWidgetItem* item, QTreeWidgetItem*) {
      if (m_Updating || !item) return;
      auto found = m_Trees[mode].nodes.find(item);
      if (found != m_Trees[mode].nodes.end() && handlerPreviewFileList) handlerPreviewFileList(mode, found->second);
    });
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_Stack);
}

QTreeWidget* NSResultTreePane::tree(int mode) const { return m_Trees[mode >= 0 && mode < 3 ? mode : 0].view; }

bool NSResultTreePane::hasRows() const {
  for (const Tree& each : m_Trees)
    if (each.view->topLevelItemCount() > 0) return true;
  return false;
}

void NSResultTreePane::setListMode(int64_t mode) {
  if (mode < 0 || mode > 2) mode = ByType;
  m_ListMode = mode;
  m_Stack->setCurrentIndex(static_cast<int>(mode));
  RefreshData();
}

template <class Roots>
static std::vector<std::shared_ptr<NSTreeListNode>> AsNodes(const Roots& roots) {
  return std::vector<std::shared_ptr<NSTreeListNode>>(roots.begin(), roots.end());
}

void NSResultTreePane::setTreeData(const NSResultTrees::TypeRoots& types, const NSResultTrees::PathRoots& paths,
                                   const NSResultTrees::TimeRoots& times) {
  SetRoots(ByType, AsNodes(types));
  SetRoots(ByPath, AsNodes(paths));
  SetRoots(ByTime, AsNodes(times));
}

void NSResultTreePane::SetRoots(int mode, const std::vector<std::shared_ptr<NSTreeListNode>>& roots) {
  Tree& tree = m_Trees[mode];
  const bool wasEmpty = tree.view->topLevelItemCount() == 0;
  {
    QScopedValueRollback<bool> updating(m_Updating, true);
    const auto made = AddMissingRows(mode, nullptr, 0, roots);
    QTreeWidget* view = tree.view;
    for (int top = 0; top < view->topLevelItemCount(); ++top)
      if (!made.count(view->topLevelItem(top))) SyncRow(mode, view->topLevelItem(top), 0);
  }
  // The type tree shows its first row's files as soon as it has one.
  if (wasEmpty && tree.view->topLevelItemCount() > 0) {
    tree.view->expandItem(tree.view->topLevelItem(0));
    if (mode == ByType) tree.view->setCurrentItem(tree.view->topLevelItem(0));
  }
}

std::unordered_set<const QTreeWidgetItem*> NSResultTreePane::AddMissingRows(
    int mode, QTreeWidgetItem* parent, int depth, const std::vector<std::shared_ptr<NSTreeListNode>>& nodes) {
  Tree& tree = m_Trees[mode];
  std::unordered_set<const QTreeWidgetItem*> made;
  // Runs of new rows go in with one insertion each: a folder may have thousands of subfolders.
  QList<QTreeWidgetItem*> run;
  int runStart = 0;
  auto insertRun = [&] {
    if (run.isEmpty()) return;
    if (parent)
      parent->insertChildren(runStart, run);
    else
      tree.view->insertTopLevelItems(runStart, run);
    run.clear();
  };
  int row = 0;
  for (const auto& node : nodes) {
    auto [found, isNew] = tree.items.try_emplace(node.get(), nullptr);
    if (!isNew) {
      insertRun();
      ++row;
      continue;
    }
    if (run.isEmpty()) runStart = row;
    auto* item = new QTreeWidgetItem();
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setIcon(0, NodeIcon(*node, mode));
    UpdateItem(item, *node, mode, depth);
    found->second = item;
    tree.nodes[item] = node;
    run.append(item);
    made.insert(item);
    ++row;
  }
  insertRun();
  return made;
}

void NSResultTreePane::SyncRow(int mode, QTreeWidgetItem* item, int depth) {
  Tree& tree = m_Trees[mode];
  auto found = tree.nodes.find(item);
  if (found == tree.nodes.end()) return;
  const std::shared_ptr<NSTreeListNode> node = found->second;
  UpdateItem(item, *node, mode, depth);
  if (depth >= kMaxDepth || !item->isExpanded()) return;
  // Children are only ever added to a node, so equal counts mean every child has its row.
  std::unordered_set<const QTreeWidgetItem*> made;
  if (static_cast<size_t>(item->childCount()) != node->NextNodeNum())
    made = AddMissingRows(mode, item, depth + 1, node->NextNodeList());
  for (int child = 0; child < item->childCount(); ++child) {
    QTreeWidgetItem* row = item->child(child);
    if (!made.count(row)) SyncRow(mode, row, depth + 1);
  }
}

void NSResultTreePane::SyncTopRows(int mode) {
  QTreeWidget* view = m_Trees[mode].view;
  for (int top = 0; top < view->topLevelItemCount(); ++top) SyncRow(mode, view->topLevelItem(top), 0);
}

QString NSResultTreePane::NodeTitle(const NSTreeListNode& node, int mode) {
  QString label;
  if (mode == ByType) label = Tr(static_cast<const NSFileTypeNode&>(node).Type().c_str());
  // Folder names and dates stay left-to-right runs in a mirrored tree.
  else if (mode == ByPath)
    label = LeftToRightRun(ShownName(QString::fromStdString(static_cast<const NSFilePathNode&>(node).Path())));
  else
    label = LeftToRightRun(Tr(static_cast<const NSFileTimeNode&>(node).Time().c_str()));
  return label + QStringLiteral(" (%1)").arg(node.ScanFileListNum());
}

QIcon NSResultTreePane::NodeIcon(const NSTreeListNode& node, int mode) {
  const QString name = QString::fromStdString(node.IconName());
  QIcon icon = NamedImage(name);
  // Extension rows of the type tree are named by their extension, which has no image of ours.
  if (icon.isNull() && mode == ByType) icon = FileTypeIcon("x." + node.IconName());
  return icon;
}

void NSResultTreePane::UpdateItem(QTreeWidgetItem* item, const NSTreeListNode& node, int mode, int depth) {
  // Qt skips a value that did not change, so an unchanged row costs no repaint.
  item->setText(0, NodeTitle(node, mode));
  const int32_t state = m_Manager->NodeSelectState(node);
  item->setCheckState(0, state == TreeSelectAll    ? Qt::Checked
                         : state == TreeSelectNone ? Qt::Unchecked
                                                   : Qt::PartiallyChecked);
  // The arrow of a collapsed row whose child rows are not made yet.
  const auto policy =
      depth < kMaxDepth && node.NextNodeNum() > 0 ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicator;
  if (item->childIndicatorPolicy() != policy) item->setChildIndicatorPolicy(policy);
}

void NSResultTreePane::RefreshData() {
  QScopedValueRollback<bool> updating(m_Updating, true);
  SyncTopRows(static_cast<int>(m_ListMode));
}

void NSResultTreePane::ClearData() {
  m_Updating = true;
  for (Tree& tree : m_Trees) {
    tree.view->clear();
    tree.items.clear();
    tree.nodes.clear();
  }
  m_Updating = false;
}

void NSResultTreePane::ItemChanged(int mode, QTreeWidgetItem* item) {
  if (m_Updating) return;
  auto found = m_Trees[mode].nodes.find(item);
  if (found == m_Trees[mode].nodes.end()) return;
  const std::shared_ptr<NSTreeListNode>& node = found->second;
  if (handlerCheckNode) {
    handlerCheckNode(node, item->checkState(0) != Qt::Unchecked);
    return;
  }
  if (item->checkState(0) == Qt::Unchecked) {
    m_Manager->RemoveSelectNodeFiles(*node);
  } else {
    m_Manager->AddSelectNodeFiles(*node);
  }
  RefreshData();
  if (handlerSelectChanged) handlerSelectChanged();
}
