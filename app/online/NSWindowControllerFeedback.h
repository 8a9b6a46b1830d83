#pragma once

// The simpler feedback window: a text, an optional contact and Submit, which hands both to the
// event reporter's feedback page and waits for its answer. No command opens it today.

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "NSButton.h"
#include "NSViewColor.h"
#include "NSWindowController.h"

class UserActionAnalysis;

class NSWindowControllerFeedback : public NSWindowController {
  Q_OBJECT
 public:
  static constexpr int kContentWidth = 480;
  static constexpr int kContentHeight = 360;

  static NSWindowControllerFeedback& shareInstance();
  explicit NSWindowControllerFeedback(UserActionAnalysis& reporter);

  // Shows the window; the fields keep what they held.
  void Show(QWidget* sender) { showWindow(sender); }
  void UpdateLanguage();
  void SubmitButtonEvent();
  void CloesButtonEvent();
  // An application-modal alert with one button, the text as its informative text.
  void ShowMessageInfo(const QString& text);

  NSViewColor* ContentView = nullptr;
  NSViewColor* ContentBackgroundView = nullptr;
  NSViewColor* InputBackgroundView = nullptr;
  QLabel* TitleText = nullptr;
  QPlainTextEdit* Content = nullptr;
  QLineEdit* Contact = nullptr;
  NSButton* SubmitButton = nullptr;
  NSButton* CloesButton = nullptr;

  // Shows a message; an application-modal alert unless replaced (tests).
  std::function<void(const QString&)> showMessage;

 protected:
  void windowDidLoad() override;

 private:
  UserActionAnalysis& m_Reporter;
};
