#pragma once

// The About window: application symbol and name, version, the maker's company line and a link
// to the maker's official site.

#include <QLabel>

#include "NSButton.h"
#include "NSViewColor.h"
#include "NSWindowController.h"

class NSWindowsAbout : public NSWindowController {
  Q_OBJECT
 public:
  static constexpr int kContentWidth = 360;
  static constexpr int kContentHeight = 220;

  static NSWindowsAbout& shareInstance();
  // The shared instance when it was made, else null (never makes it).
  static NSWindowsAbout* sharedIfCreated();

  NSViewColor* ContentView = nullptr;
  QLabel* Logo = nullptr;
  QLabel* AppName = nullptr;
  QLabel* ShowVersion = nullptr;
  QLabel* CompanyTitle = nullptr;
  NSButton* OfficialButton = nullptr;

  void Show(QWidget* sender) { showWindow(sender); }
  // Rewrites every text and position; nothing happens before the window loaded.
  void UpdateLanguage();
  void OfficialButtonEvent();
  // Width of the text in the system font of the size, wrapped at 360.
  static float widthForString(const QString& text, float fontSize);
  void ShowContent();
  void UpdateWindowsBt();

 protected:
  void windowDidLoad() override;
};
