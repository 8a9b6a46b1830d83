#pragma once

// The segment of the main window's navigation bar that holds the customer-service button.

#include <QWidget>

#include "DesktopOpen.h"
#include "HandOff.h"
#include "NSButton.h"

class NSHeadView : public QWidget {
  Q_OBJECT
 public:
  explicit NSHeadView(const QRect& frame, QWidget* parent = nullptr);

  NSButton* ServiceBt = nullptr;
  // Hands the page to the desktop; an alert names it when that fails.
  DesktopOpener openUrl = OpenUrl;

  // Opens the maker's customer-service page.
  void ServiceBtEvent();
  // Re-reads the title and places the image for the current direction.
  void UpdateLanguage();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LayoutButton();
};
