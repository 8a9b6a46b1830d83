#pragma once
// The filter window of the results page: one size range and one modification-time range, each
// picked from a group of nine choices. It filters nothing itself; apply hands the two codes to the
// handler, clear hands (0, 0), and the title-bar close hands nothing.

#include "NSShownListFilter.h"
#include "NSWindowController.h"

#include <QSize>

#include <array>
#include <cstdint>
#include <functional>

class NSButton;
class NSViewColor;
class QLabel;

class NSFilterWindow : public NSWindowController {
  Q_OBJECT
 public:
  static constexpr int kContentWidth = 570;
  static constexpr int kContentHeight = 430;
  static constexpr int kChoices = 9;

  static NSFilterWindow& shareInstance();
  static NSFilterWindow* sharedIfCreated();

  // Extra width the longer titles of a language need (its id as NSLanguage names it).
  static int ExtraWidth(int64_t language);
  // The code of the n-th choice of each group, in grid order.
  static ResultSizeFilter SizeCode(int choice);
  static ResultTimeFilter TimeCode(int choice);

  ResultSizeFilter eFilterSize() const { return m_eFilterSize; }
  ResultTimeFilter eFilterTime() const { return m_eFilterTime; }
  void setEFilterSize(ResultSizeFilter code) { m_eFilterSize = code; }
  void setEFilterTime(ResultTimeFilter code) { m_eFilterTime = code; }
  // Called with (size code, time code) by apply and by clear, on the main thread.
  std::function<void(ResultSizeFilter size, ResultTimeFilter time)> handler;

  // Highlights the choices of the two codes (any unknown code: the group's first choice); the
  // codes themselves stay.
  void DefaultFilter(ResultSizeFilter size, ResultTimeFilter time);
  void SetNoSelectSize();
  void SetNoSelectTime();
  // A click on the n-th choice of a group.
  void SizeChoiceEvent(int choice);
  void TimeChoiceEvent(int choice);
  void OKFilterBtEvent();
  void RetFilterBtEvent();
  void UpdateLanguage();
  // Loads the window, applies language and codes, and brings it to the front.
  void Show(QWidget* sender);

  // The parts, for the page's layout and for tests; null until the window loads.
  NSViewColor* ContentView = nullptr;
  QLabel* FilterTimeTitle = nullptr;
  QLabel* FilterSizeTitle = nullptr;
  std::array<NSButton*, kChoices> TimeButtons{};
  std::array<NSButton*, kChoices> SizeButtons{};
  NSButton* OKFilterBt = nullptr;
  NSButton* RetFilterBt = nullptr;
  // The colours of a chosen and of a free choice.
  static const char* const kChosenColor;
  static const char* const kFreeColor;

 protected:
  void windowDidLoad() override;

 private:
  void LoadTimeSelectButton();
  void LoadSizeSelectButton();
  NSButton* MakeChoice();
  // The nine choices of a group, each reporting its place to `chosen`; returns the group's title.
  QLabel* LoadGroup(std::array<NSButton*, kChoices>& buttons, void (NSFilterWindow::*chosen)(int));
  void Paint(NSButton* button, bool chosen);

  ResultSizeFilter m_eFilterSize = 0;
  ResultTimeFilter m_eFilterTime = 0;
};
