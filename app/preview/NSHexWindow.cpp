/*
 * Shows the bytes it is given as a hex table in one shared window that is made on first use, kept,
 * and refilled by each ShowData call.
 */
#include "NSHexWindow.h"

#include "HexTable.h"
#include "NSStringMyExtensions.h"
#include "PlainText.h"

#include <QVBoxLayout>

NSHexWindow::NSHexWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
  resize(760, 480);
  m_TableView = new HexTable(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_TableView);
}

NSHexWindow& NSHexWindow::shareInstance() {
  // The instance is not deleted on close, so closing only hides it and the next ShowData shows it
  // again.
  static NSHexWindow* window = new NSHexWindow();
  return *window;
}

void NSHexWindow::ShowData(const QString& name, const PreviewBytes& data) {
  show();
  setWindowTitle(ShownName(name) + QStringLiteral("     (") + QString::fromStdString(MyExtensions::byte(data.size())) +
                 QStringLiteral(")"));
  m_TableView->ShowBytes(data);
}
