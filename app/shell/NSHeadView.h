#pragma once

// The segment of the main window's navigation bar that holds the customer-service button.

#include <QWidget>

#include "NSButton.h"

class NSHeadView : public QWidget {
  Q_OBJECT
 public:
  explicit NSHeadView(const QRect& frame, QWidget* parent = nullptr);

  NSButton* ServiceBt = nullptr;

  // Opens the maker's customer-service page.
  void ServiceBtEvent();
  // Re-reads the title and places the image for the current direction.
  void UpdateLanguage();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LayoutButton();
};
