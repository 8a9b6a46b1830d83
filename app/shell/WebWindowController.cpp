#include "WebWindowController.h"

#include <QUrl>

#include "DesktopOpen.h"

WebWindowController& WebWindowController::shareInstance() {
  static WebWindowController instance;
  return instance;
}

bool WebWindowController::LoadURL(const QString& address, QWidget*) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return false;
  return OpenUrl(url);
}
