#pragma once
// The table pane of the results page: the shown list with a check box per row and a select-all
// box in the header; header clicks on other columns ask the page to sort, double clicks to
// preview. New files found during a scan arrive from the model as batches of rows.

#include "NSFileListModel.h"

#include <QWidget>

#include <functional>
#include <memory>

class QTableView;
class NSSelectTableHeader;

class NSFileListPreView : public QWidget {
  Q_OBJECT
 public:
  explicit NSFileListPreView(std::shared_ptr<NSPreViewFileListManager> manager, QWidget* parent = nullptr);

  // Reloads the rows and (again) takes the model's batches of new files.
  void RefreshData();
  // The header box follows the model's select-all state.
  void CheckAllSelectState();
  void CheckCellSelectState(const NSFileDataPtr& file);
  void ClearData();
  void UpdateLanguage();

  NSFileListModel* model() const { return m_Model; }
  QTableView* tableView() const { return m_Table; }

  std::function<void(const NSFileDataPtr& file)> handlerPreView;
  // The identifier of a clicked column header ("FileName", "FileSize", ...).
  std::function<void(const std::string& identifier)> handlerSort;
  // The checked set changed through this pane (trees and the other pane follow).
  std::function<void(const NSFileDataPtr& file)> handlerSelectChanged;
  // The select-all box asks to check (true) or uncheck every shown file; unset, the pane changes
  // the model itself and then reports handlerSelectChanged(nullptr).
  std::function<void(bool select)> handlerSelectAll;

 private:
  // Every fixed column at least as wide as its title.
  void FitSectionsToTitles();
  void HeaderClicked(int section);
  void FileSelectEvent(const QModelIndex& index);
  // The row's preview button.
  void PreviewEvent(const QModelIndex& index);

  std::shared_ptr<NSPreViewFileListManager> m_Manager;
  NSFileListModel* m_Model = nullptr;
  QTableView* m_Table = nullptr;
  NSSelectTableHeader* m_Header = nullptr;
};
