#include "HandOff.h"

#include <QLabel>
#include <QPointer>

#include "LeftToRightRun.h"
#include "LocalizedText.h"
#include "NSAlert.h"

namespace {

void TellNotOpened(const char* messageKey, const QString& where, QWidget* window) {
  QMessageBox* alert = MakeAlert({Tr(messageKey), where, {Tr("确定")}, QMessageBox::Warning}, window);
  // The address or path stands alone on its line, to be selected and copied as it is: it reads
  // left to right through the label's own direction, so no direction mark is copied with it.
  if (auto* line = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ShowLeftToRight(line);
  }
  BeginSheet(alert, nullptr);
}

bool OpenOrTell(const DesktopOpener& opener, const QUrl& url, const char* messageKey, const QString& where,
                QWidget* window) {
  QPointer<QWidget> shownOver(window);
  // A window gone meanwhile leaves the alert application-modal.
  auto tell = [messageKey, where, shownOver] { TellNotOpened(messageKey, where, shownOver.data()); };
  if (opener && opener(url, tell)) return true;
  tell();
  return false;
}

}  // namespace

bool OpenUrlOrTell(const DesktopOpener& opener, const QUrl& url, QWidget* window) {
  return OpenOrTell(opener, url, "HandOffNoBrowser", url.toString(), window);
}

bool OpenFileOrTell(const DesktopOpener& opener, const QString& path, QWidget* window) {
  return OpenOrTell(opener, QUrl::fromLocalFile(path), "HandOffNoFileManager", path, window);
}
