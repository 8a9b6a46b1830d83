#pragma once
// A window with the hexadecimal dump of the first bytes of a block.

#include "PreviewImageCodec.h"

#include <QString>
#include <QWidget>

class HexTable;

class NSHexWindow : public QWidget {
  Q_OBJECT
 public:
  explicit NSHexWindow(QWidget* parent = nullptr);
  static NSHexWindow& shareInstance();

  // Titled with the name and the size of all the bytes; dumps the first of them.
  void ShowData(const QString& name, const PreviewBytes& data);
  HexTable* TableView() const { return m_TableView; }

 private:
  HexTable* m_TableView = nullptr;
};
