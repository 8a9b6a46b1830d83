#pragma once
// The tree pane of the results page: the type, path and time trees of the current scan, one
// shown at a time. Each row shows the node's name with its number of files and a three-state
// check box for every file under it; selecting a row shows that node's files in the panes.
// A scan can file a million files in tens of thousands of folders: a node's rows are made only
// when its row is expanded, and a refresh touches only rows that can be seen.

#include "NSPreViewFileListManager.h"
#include "NSResultTrees.h"

#include <QIcon>
#include <QWidget>

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>

class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

class NSResultTreePane : public QWidget {
  Q_OBJECT
 public:
  enum ListMode { ByType = 0, ByPath = 1, ByTime = 2 };

  explicit NSResultTreePane(std::shared_ptr<NSPreViewFileListManager> manager, QWidget* parent = nullptr);

  // New roots of the three trees (main thread); existing rows are kept and updated, and rows of
  // new nodes are added at the top and under expanded rows.
  void setTreeData(const NSResultTrees::TypeRoots& types, const NSResultTrees::PathRoots& paths,
                   const NSResultTrees::TimeRoots& times);
  // Re-reads names, counts and check states of the shown tree's rows that can be seen.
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
  // Makes (and returns) the rows of the nodes that have none, each at its node's place among its
  // siblings; `depth` is theirs (0 for top rows).
  std::unordered_set<const QTreeWidgetItem*> AddMissingRows(int mode, QTreeWidgetItem* parent, int depth,
                                                            const std::vector<std::shared_ptr<NSTreeListNode>>& nodes);
  // Updates the row, and below an expanded row adds the missing child rows and updates them.
  void SyncRow(int mode, QTreeWidgetItem* item, int depth);
  // Up to date: the rows that can be seen (top rows and the rows under expanded ones).
  void SyncTopRows(int mode);
  void UpdateItem(QTreeWidgetItem* item, const NSTreeListNode& node, int mode, int depth);
  void ItemChanged(int mode, QTreeWidgetItem* item);
  static QString NodeTitle(const NSTreeListNode& node, int mode);
  static QIcon NodeIcon(const NSTreeListNode& node, int mode);

  std::shared_ptr<NSPreViewFileListManager> m_Manager;
  QStackedWidget* m_Stack = nullptr;
  Tree m_Trees[3];
  int64_t m_ListMode = ByType;
  bool m_Updating = false;
};
