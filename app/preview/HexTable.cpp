/*
 * Shows a block as a read-only table without grid or headers, one dump row per line. ShowBytes
 * replaces the previous content with texts from hex_dump.
 */
#include "HexTable.h"

#include "HexDump.h"

#include <QFontDatabase>
#include <QHeaderView>

HexTable::HexTable(QWidget* parent) : QTableWidget(0, 3, parent) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::NoSelection);
  setShowGrid(false);
  verticalHeader()->hide();
  horizontalHeader()->hide();
  horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  horizontalHeader()->setStretchLastSection(true);
}

void HexTable::ShowBytes(const PreviewBytes& bytes) {
  const std::vector<std::string> rows = hex_dump::HexRows(bytes);
  // Sized before filling, because items need existing rows; shrinking also removes what a longer
  // block left behind.
  setRowCount(static_cast<int>(rows.size()));
  for (size_t row = 0; row < rows.size(); ++row) {
    const int r = static_cast<int>(row);
    // The table owns its items and deletes the one that setItem replaces.
    setItem(r, 0, new QTableWidgetItem(QString::fromStdString(hex_dump::LineText(row))));
    setItem(r, 1, new QTableWidgetItem(QString::fromStdString(hex_dump::HexText(rows[row]))));
    setItem(r, 2, new QTableWidgetItem(QString::fromStdString(hex_dump::DataText(rows[row]))));
  }
  scrollToTop();
}
