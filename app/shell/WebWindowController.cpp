/*
 * Checks that an address is complete before handing it to the desktop.
 */
#include "WebWindowController.h"

#include "ProcessWide.h"

#include <QUrl>

#include "DesktopOpen.h"

WebWindowController& WebWindowController::shareInstance() {
  static ProcessWide<WebWindowController> shared;
  return shared.Get([] { return std::make_unique<WebWindowController>(); });
}

bool WebWindowController::LoadURL(const QString& address, QWidget*) {
  const QUrl url(address, QUrl::StrictMode);
  // A text without a scheme can still parse as a valid relative address, so validity alone is not
  // enough.
  if (!url.isValid() || url.scheme().isEmpty()) return false;
  return OpenUrl(url);
}
