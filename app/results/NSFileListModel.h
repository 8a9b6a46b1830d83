#pragma once
// Table model of the shown list: one row per file of the model's shown list, columns check box,
// name, size, path, modification time, preview. Display texts plus a raw-value role, so sizes
// and times sort as numbers; batches of new files are inserted as rows at the end.

#include "NSPreViewFileListManager.h"

#include <QAbstractTableModel>

#include <memory>

class NSFileListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { FileSelect = 0, FileName, FileSize, FilePath, FileModifyTime, FilePreView, ColumnCount };
  // Sizes in bytes and times in milliseconds as numbers, names and paths as texts.
  static constexpr int RawValueRole = Qt::UserRole + 1;

  explicit NSFileListModel(std::shared_ptr<NSPreViewFileListManager> manager, QObject* parent = nullptr);

  // Reads the shown list again (whole reset).
  void RefreshData();
  // Appends the rows the shown list has gained since the last read (one insert).
  void AppendNewRows();
  NSFileDataPtr FileAt(int row) const;
  // Re-reads the check state of the rows showing the file (of every row: the view repaints only
  // the visible ones).
  void CheckCellSelectState(const NSFileDataPtr& file);
  // Identifiers of the columns, as the sort hand-off names them.
  static const char* ColumnIdentifier(int column);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 signals:
  // A check box of a row was changed by the user (after the selection was updated).
  void fileCheckChanged(const NSFileDataPtr& file);

 private:
  std::shared_ptr<NSPreViewFileListManager> m_Manager;
  NSPreViewFileListManager::ShownList m_Shown;
};
