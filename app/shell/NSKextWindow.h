#pragma once

// The guide shown when the disk reader needed the kernel-extension stand-in and the system
// refused it. On Linux the stand-in is always allowed, so the guide says that nothing has to be
// changed and how root rights are obtained instead.

#include <QLabel>

#include "NSButton.h"
#include "NSLanguage.h"
#include "NSViewColor.h"
#include "NSWindowController.h"

class NSKextWindow : public NSWindowController {
  Q_OBJECT
 public:
  static constexpr int kContentWidth = 640;
  static constexpr int kContentHeight = 340;

  static NSKextWindow& shareInstance();
  // The shared instance when it was made, else null (never makes it).
  static NSKextWindow* sharedIfCreated();

  NSViewColor* ContentView = nullptr;
  QLabel* TextTitle = nullptr;
  QLabel* InstructionsImage = nullptr;
  QLabel* TextInstructions1 = nullptr;
  QLabel* TextInstructions2 = nullptr;
  QLabel* TextInstructions3 = nullptr;
  QLabel* TextInstructions4 = nullptr;
  NSButton* OpenSetBt = nullptr;
  NSButton* OtheBt = nullptr;

  // Picture and texts in the current language; nothing while the window is not loaded.
  void UpdateLanguage();
  // Nothing needs allowing on Linux: the button acknowledges and closes the guide.
  void OpenSetBtEvent();
  void OtheBtOtheBt();

 protected:
  void windowDidLoad() override;
};

// The picture of a language id.
QString KextAuthorizationImageName(LanguageId language);
