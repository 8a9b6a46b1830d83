#include "NSResultTreePane.h"

#include "LeftToRightRun.h"
#include "LocalizedText.h"
#include "NSFilePathNode.h"
#include "NSFileTimeNode.h"
#include "NSFileTypeNode.h"

#include <QHeaderView>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Bounds the walk of a tree read from a disk's folder structure.
constexpr int kMaxDepth = 64;
}  // namespace

NSResultTreePane::NSResultTreePane(std::shared_ptr<NSPreViewFileListManager> manager, QWidget* parent)
    : QWidget(parent), m_Manager(std::move(manager)) {
  m_Stack = new QStackedWidget(this);
  for (int mode = 0; mode < 3; ++mode) {
    auto* view = new QTreeWidget(m_Stack);
    view->setColumnCount(1);
    view->header()->hide();
    view->setUniformRowHeights(true);
    m_Trees[mode].view = view;
    m_Stack->addWidget(view);
    connect(view, &QTreeWidget::itemChanged, this, [this, mode](QTreeWidgetItem* item, int) { ItemChanged(mode, item); });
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
  m_Updating = true;
  AddChildren(tree, nullptr, roots, 0);
  m_Updating = false;
  // The type tree shows its first row's files as soon as it has one.
  if (wasEmpty && tree.view->topLevelItemCount() > 0) {
    tree.view->expandItem(tree.view->topLevelItem(0));
    if (mode == ByType) tree.view->setCurrentItem(tree.view->topLevelItem(0));
  }
}

void NSResultTreePane::AddChildren(Tree& tree, QTreeWidgetItem* parent,
                                   const std::vector<std::shared_ptr<NSTreeListNode>>& nodes, int depth) {
  if (depth > kMaxDepth) return;
  const int mode = static_cast<int>(&tree - m_Trees);
  for (const auto& node : nodes) {
    QTreeWidgetItem*& item = tree.items[node.get()];
    if (!item) {
      item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree.view);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      tree.nodes[item] = node;
    }
    UpdateItem(item, *node, mode);
    AddChildren(tree, item, node->NextNodeList(), depth + 1);
  }
}

QString NSResultTreePane::NodeTitle(const NSTreeListNode& node, int mode) {
  QString label;
  if (mode == ByType) label = Tr(static_cast<const NSFileTypeNode&>(node).Type().c_str());
  // Folder names and dates stay left-to-right runs in a mirrored tree.
  else if (mode == ByPath) label = LeftToRightRun(QString::fromStdString(static_cast<const NSFilePathNode&>(node).Path()));
  else label = LeftToRightRun(Tr(static_cast<const NSFileTimeNode&>(node).Time().c_str()));
  return label + QStringLiteral(" (%1)").arg(node.ScanFileListNum());
}

void NSResultTreePane::UpdateItem(QTreeWidgetItem* item, const NSTreeListNode& node, int mode) {
  item->setText(0, NodeTitle(node, mode));
  const int32_t state = m_Manager->NodeSelectState(node);
  item->setCheckState(0, state == TreeSelectAll    ? Qt::Checked
                         : state == TreeSelectNone ? Qt::Unchecked
                                                   : Qt::PartiallyChecked);
}

void NSResultTreePane::RefreshData() {
  Tree& tree = m_Trees[m_ListMode];
  m_Updating = true;
  for (const auto& [item, node] : tree.nodes) UpdateItem(const_cast<QTreeWidgetItem*>(item), *node, m_ListMode);
  m_Updating = false;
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
  NSFileList files = node->CopyScanFileList();
  if (item->checkState(0) == Qt::Unchecked) {
    m_Manager->RemoveSelectFileList(files);
  } else {
    m_Manager->AddSelectFileList(files);
  }
  RefreshData();
  if (handlerSelectChanged) handlerSelectChanged();
}
