#pragma once

// The advanced-settings window: four check boxes for the scan options, restore defaults and
// OK. Every click changes and stores its option at once; there is no cancel.

#include "NSButton.h"
#include "NSViewColor.h"
#include "NSWindowController.h"

class Configuration;
class NSKextManager;

class NSSetWindow : public NSWindowController {
  Q_OBJECT
 public:
  static constexpr int kContentHeight = 325;

  static NSSetWindow& shareInstance();
  // The shared instance when it was made, else null (never makes it).
  static NSSetWindow* sharedIfCreated();
  NSSetWindow(Configuration& configuration, NSKextManager& kextManager);

  NSViewColor* SwitchView = nullptr;
  NSViewColor* ContentView = nullptr;
  NSButton* ScanTypeBt = nullptr;
  NSButton* ScanOtherTypeBt = nullptr;
  NSButton* ShowThumbnailBt = nullptr;
  NSButton* KextScanBt = nullptr;
  NSButton* ScanSaveRecordBt = nullptr;
  NSButton* DefaultBt = nullptr;
  NSButton* OKBt = nullptr;

  // Texts, widths, states and colours in the current language and direction.
  void UpdateLanguage();
  void ScanOtherTypeBtEvent();
  void ShowThumbnailBtEvent();
  void KextScanBtEvent();
  void ScanSaveRecordBtEvent();
  void DefaultBtEvent();
  void OKBtEvent();
  void UpdateWindowsBt();

 protected:
  void windowDidLoad() override;

 private:
  NSButton* MakeCheckBox(int top, void (NSSetWindow::*action)());
  void ShowStates();

  Configuration& m_Configuration;
  NSKextManager& m_KextManager;
};
