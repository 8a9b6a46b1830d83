#pragma once
// A table that shows the hexadecimal dump of a block: offset, digits and text columns.

#include "PreviewImageCodec.h"

#include <QTableWidget>

class HexTable : public QTableWidget {
  Q_OBJECT
 public:
  explicit HexTable(QWidget* parent = nullptr);
  void ShowBytes(const PreviewBytes& bytes);
};
