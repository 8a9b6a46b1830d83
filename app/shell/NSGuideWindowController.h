#pragma once

// The first-choice window: computer data recovery (this application) or phone data recovery
// (a page of the maker). Its owner makes it and sets the handler.

#include <QLabel>
#include <functional>

#include "NSButton.h"
#include "NSWindowController.h"

class NSGuideWindowController : public NSWindowController {
  Q_OBJECT
 public:
  std::function<void()> handlerComplete;

  QLabel* TextTitle = nullptr;
  QLabel* TextPCTitle = nullptr;
  QLabel* TextPCTitle2 = nullptr;
  QLabel* TextiPhoneTitle = nullptr;
  QLabel* TextiPhoneTitle2 = nullptr;
  NSButton* RecoveryPCBt = nullptr;
  NSButton* RecoveryiPhoneBt = nullptr;

  void UpdateLanguage() {}
  // Runs the handler, then closes the window on the next turn of the event loop.
  void RecoveryPCBtEvent();
  // Opens the phone recovery page; the window stays.
  void RecoveryiPhoneBtEvent();

 protected:
  void windowDidLoad() override;
};
