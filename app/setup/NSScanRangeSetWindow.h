#pragma once

// The deep-scan range window: a two-knob slider and start and end inputs in whole megabytes,
// kept in step; OK reports the chosen byte range, Cancel the whole disk, the close button nothing.

#include <QLabel>
#include <QLineEdit>
#include <cstdint>
#include <functional>

#include "NSButton.h"
#include "NSViewColor.h"
#include "NSWindowController.h"
#include "ZZSlider.h"

class NSScanRangeSetWindow : public NSWindowController {
  Q_OBJECT
 public:
  static constexpr int kContentWidth = 680;
  static constexpr int kContentHeight = 250;

  static NSScanRangeSetWindow& shareInstance();
  static NSScanRangeSetWindow* sharedIfCreated();

  // The chosen start (the slider stays as it is).
  void SetProgressMin(uint64_t start);
  // The disk's size: the end becomes it and the slider shows the whole disk.
  void SetProgressMax(uint64_t total);
  void UpdateLanguage();

  void StartPointInputEvent();
  void EndPointInputEvent();
  void OKBtEvent();
  void CancelBtEvent();

  uint64_t lTotalMax = 0;
  uint64_t lMinProgress = 0;
  uint64_t lMaxProgress = 0;
  std::function<void(uint64_t start, uint64_t end)> handler;

  NSViewColor* ContentView = nullptr;
  ZZSlider* Preigress = nullptr;
  NSViewColor* InputStartPointView = nullptr;
  NSViewColor* InputEndPointView = nullptr;
  QLineEdit* StartPointInput = nullptr;
  QLineEdit* EndPointInput = nullptr;
  QLabel* StartPointText = nullptr;
  QLabel* EndPointText = nullptr;
  NSButton* OKBt = nullptr;
  NSButton* CancelBt = nullptr;

 protected:
  void windowDidLoad() override;

 private:
  void ShowStart();
  void ShowEnd();
  void PlaceKnobs();
  void SliderMoved(float left, float right);
  bool m_InAlert = false;
};
