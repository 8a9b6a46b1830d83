/*
 * Serves the manager's filtered list to Qt views. Row counts and cell texts come from the list
 * last fetched, m_Shown, while check states are asked of the manager each time a view needs them.
 * A list of another length is swapped in between Qt's begin and end calls, which keeps the views'
 * row bookkeeping in step. Ticks travel the other way: setData changes the manager first and then
 * signals the views and listeners.
 */
#include "NSFileListModel.h"

#include "LeftToRightRun.h"
#include "LocalizedText.h"
#include "NSStringMyExtensions.h"
#include "PlainText.h"
#include "RecordFolderPath.h"

// m_Shown is filled through the member m_Manager, as the parameter has been moved from; this
// relies on m_Manager being declared before m_Shown.
NSFileListModel::NSFileListModel(std::shared_ptr<NSPreViewFileListManager> manager, QObject* parent)
    : QAbstractTableModel(parent), m_Manager(std::move(manager)), m_Shown(m_Manager->FilterPreViewFileList()) {}

// A reset makes attached views drop their selection and persistent indexes, which is why growth
// goes through AppendNewRows instead.
void NSFileListModel::RefreshData() {
  beginResetModel();
  m_Shown = m_Manager->FilterPreViewFileList();
  endResetModel();
}

// Takes a longer list to be the old rows followed by new ones: growing from 100 to 130 files
// inserts rows 100 to 129. A shorter list cannot be an append and causes a full reset; an equal
// length only swaps the list.
void NSFileListModel::AppendNewRows() {
  NSPreViewFileListManager::ShownList shown = m_Manager->FilterPreViewFileList();
  const int before = static_cast<int>(m_Shown->size());
  const int after = static_cast<int>(shown->size());
  if (after < before) {
    RefreshData();
    return;
  }
  if (after == before) {
    m_Shown = std::move(shown);
    return;
  }
  beginInsertRows({}, before, after - 1);
  m_Shown = std::move(shown);
  endInsertRows();
}

// Gives null for a row outside the list, including the -1 of an invalid index, so callers test the
// result instead of the row.
NSFileDataPtr NSFileListModel::FileAt(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= m_Shown->size()) return nullptr;
  return (*m_Shown)[static_cast<size_t>(row)];
}

void NSFileListModel::CheckCellSelectState(const NSFileDataPtr&) {
  // Finding the file's row is a walk over up to a million rows on the main thread; the view
  // repaints only the visible part of a changed range, so the whole column is as cheap.
  if (m_Shown->empty()) return;
  // Row size - 1 exists because an empty list has already returned. Naming the role tells views
  // that only the check states changed.
  emit dataChanged(index(0, FileSelect), index(static_cast<int>(m_Shown->size()) - 1, FileSelect), {Qt::CheckStateRole});
}

const char* NSFileListModel::ColumnIdentifier(int column) {
  static const char* const kIdentifiers[] = {"FileSelect", "FileName", "FileSize", "FilePath", "FileModifyTime",
                                             "FilePreView"};
  // The table follows the order of the Column enum, so a new column needs its entry at the same
  // place.
  return column >= 0 && column < ColumnCount ? kIdentifiers[column] : "";
}

int NSFileListModel::rowCount(const QModelIndex& parent) const {
  // A table's cells have no children, so Qt expects 0 for a valid parent.
  return parent.isValid() ? 0 : static_cast<int>(m_Shown->size());
}

int NSFileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant NSFileListModel::data(const QModelIndex& index, int role) const {
  NSFileDataPtr file = FileAt(index.row());
  if (!file) return {};
  const int column = index.column();
  // The other columns give an empty value for this role; a valid one would make the view draw a
  // box in them too.
  if (role == Qt::CheckStateRole && column == FileSelect)
    return m_Manager->CheckPreViewFileSelectState(file) ? Qt::Checked : Qt::Unchecked;
  // Each case returns, so a raw request never falls through to the display texts below.
  if (role == RawValueRole) {
    switch (column) {
      case FileName: return QString::fromStdString(file->FileName().value_or(""));
      case FileSize: return QVariant::fromValue<qulonglong>(file->FileSize());
      case FilePath: return QString::fromStdString(file->FilePath().value_or(""));
      case FileModifyTime: return file->FileTime();
      default: return {};
    }
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  // Names, sizes, paths and dates stay left-to-right runs in a mirrored table. A view guesses
  // whether a tool tip is markup; its cells draw plain text. Found names and paths show their
  // direction controls as marks.
  auto run = [role](const std::string& text) -> QVariant {
    const QString shown = LeftToRightRun(QString::fromStdString(text));
    return role == Qt::ToolTipRole ? PlainRichText(shown) : shown;
  };
  switch (column) {
    case FileName: return run(ShownName(file->FileName().value_or("")));
    case FileSize: return run(MyExtensions::byte(file->FileSize()));
    case FilePath:
      // Only an absent path shows N/A, and without a tool tip. An empty path is formatted as text,
      // and the raw value is an empty string in both cases.
      if (!file->FilePath()) return role == Qt::DisplayRole ? QVariant(QStringLiteral("N/A")) : QVariant();
      return run(ShownName(record_folder_path::DisplayText(*file->FilePath())));
    case FileModifyTime: return run(MyExtensions::TimeYYYYMMDDhhmmTimeInterval(file->FileTime()));
    case FilePreView: return role == Qt::ToolTipRole ? Tr("ListPreviewTitle") : QVariant();
    default: return {};
  }
}

QVariant NSFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) {
    switch (section) {
      case FileName: return Tr("SelecAllNameBt");
      case FileSize: return Tr("ListSizeTitle");
      case FilePath: return Tr("PathBt");
      case FileModifyTime: return Tr("ListTimeTitle");
      case FilePreView: return Tr("ListPreviewTitle");
      default: return QString();
    }
  }
  if (role == Qt::CheckStateRole && section == FileSelect) {
    // Any state other than all or none shows as a partly checked box.
    switch (m_Manager->isAllSelectPreViewFile()) {
      case TreeSelectAll: return Qt::Checked;
      case TreeSelectNone: return Qt::Unchecked;
      default: return Qt::PartiallyChecked;
    }
  }
  return {};
}

Qt::ItemFlags NSFileListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  // Without this flag the item delegate ignores clicks on the box and setData is not reached.
  if (index.column() == FileSelect) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

// Any value other than Unchecked selects the file. The manager is updated before the signals go
// out, because the receivers read the new state back from it.
bool NSFileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  NSFileDataPtr file = FileAt(index.row());
  if (!file || role != Qt::CheckStateRole || index.column() != FileSelect) return false;
  if (value.value<Qt::CheckState>() == Qt::Unchecked) {
    m_Manager->RemoveSelectFile(file);
  } else {
    m_Manager->AddSelectFile(file);
  }
  emit dataChanged(index, index, {Qt::CheckStateRole});
  // The header box sums up all rows, so one tick can change it as well.
  emit headerDataChanged(Qt::Horizontal, FileSelect, FileSelect);
  emit fileCheckChanged(file);
  return true;
}
