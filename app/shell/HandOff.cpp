#include "HandOff.h"

#include "LeftToRightRun.h"
#include "LocalizedText.h"
#include "NSAlert.h"

namespace {

void TellNotOpened(const char* messageKey, const QString& where, QWidget* window) {
  QMessageBox* alert = MakeAlert({Tr(messageKey), LeftToRightRun(where), {Tr("确定")}, QMessageBox::Warning}, window);
  // The address or path can be copied out of the alert.
  alert->setTextInteractionFlags(Qt::TextSelectableByMouse);
  BeginSheet(alert, nullptr);
}

}  // namespace

bool OpenUrlOrTell(const DesktopOpener& opener, const QUrl& url, QWidget* window) {
  if (opener && opener(url)) return true;
  TellNotOpened("HandOffNoBrowser", url.toString(), window);
  return false;
}

bool OpenFileOrTell(const DesktopOpener& opener, const QString& path, QWidget* window) {
  if (opener && opener(QUrl::fromLocalFile(path))) return true;
  TellNotOpened("HandOffNoFileManager", path, window);
  return false;
}
