#pragma once

// Shows a web page. The application carries no web engine: pages open in the desktop's browser,
// as the desktop user (see DesktopOpen.h), never in a browser running with the application's rights.

#include <QString>
#include <QWidget>

class WebWindowController {
 public:
  static WebWindowController& shareInstance();
  // Opens the address; false when it is not a usable address or nothing could open it.
  bool LoadURL(const QString& address, QWidget* sender);
};
