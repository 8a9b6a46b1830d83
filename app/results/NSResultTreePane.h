#pragma once
// The tree pane of the results page: the type, path and time trees of the current scan, one
// shown at a time. Each row shows the node's name with its number of files and a three-state
// check box for every file under it; selecting a row shows that node's files in the panes.

#include "NSPreViewFileListManager.h"
#include "NSResultTrees.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <unordered_map>

class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

class NSResultTreePane : public QWidget {
  Q_OBJECT
 public:
  enum ListMode { ByType = 0, ByPath = 1, ByTime = 2 };

  explicit NSResultTreePane(std::shared_ptr<NSPreViewFileListManager> manager, QWidget* parent = nullptr);

  // New roots of the three trees (main thread); existing rows are kept and updated.
  void setTreeData(const NSResultTrees::TypeRoots& types, const NSResultTrees::PathRoots& paths,
                   const NSResultTrees::TimeRoots& times);
  // Re-reads names, counts and check states of every row.
  void RefreshData();
  void ClearData();
  void setListMode(int64_t mode);
  int64_t ListMode() const { return m_ListMode; }
  bool hasRows() const;
  QTreeWidget* tree(int mode) const;

  // The user selected a row: the node and the tree it belongs to.
  std::function<void(int mode, const std::shared_ptr<NSTreeListNode>& node)> handlerPreviewFileList;
  // The user checked or unchecked a row.
  std::function<void()> handlerSelectChanged;
  // When set, takes over the selection change of a checked or unchecked row (a top node stands
  // for up to every found file: the page runs it off the main thread) and reports it done itself.
  std::function<void(const std::shared_ptr<NSTreeListNode>& node, bool checked)> handlerCheckNode;

 private:
  struct Tree {
    QTreeWidget* view = nullptr;
    std::unordered_map<const NSTreeListNode*, QTreeWidgetItem*> items;
    std::unordered_map<const QTreeWidgetItem*, std::shared_ptr<NSTreeListNode>> nodes;
  };

  void SetRoots(int mode, const std::vector<std::shared_ptr<NSTreeListNode>>& roots);
  void AddChildren(Tree& tree, QTreeWidgetItem* parent, const std::vector<std::shared_ptr<NSTreeListNode>>& nodes,
                   int depth);
  void UpdateItem(QTreeWidgetItem* item, const NSTreeListNode& node, int mode);
  void ItemChanged(int mode, QTreeWidgetItem* item);
  static QString NodeTitle(const NSTreeListNode& node, int mode);

  std::shared_ptr<NSPreViewFileListManager> m_Manager;
  QStackedWidget* m_Stack = nullptr;
  Tree m_Trees[3];
  int64_t m_ListMode = ByType;
  bool m_Updating = false;
};
