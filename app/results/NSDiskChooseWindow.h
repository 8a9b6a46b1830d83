#pragma once
// The window that asks which disk a scan record is read onto when several attached disks match
// its label, kind and size: one row per disk with its label, device name and size, the first
// chosen. OK hands the chosen disk on; Cancel and the close button hand on null. It blocks the
// other windows while it asks, so nothing else starts meanwhile.

#include "NSDiskModel.h"
#include "NSWindowController.h"

#include <QString>

#include <functional>
#include <vector>

class NSButton;
class NSViewColor;
class QLabel;
class QScrollArea;

class NSDiskChooseWindow : public NSWindowController {
  Q_OBJECT
 public:
  static constexpr int kContentWidth = 480;
  // Rows shown without scrolling.
  static constexpr int kVisibleRows = 4;

  static NSDiskChooseWindow& shareInstance();
  static NSDiskChooseWindow* sharedIfCreated();

  // Shows the disks over the sender's window; `done` gets the answer once, on the main thread.
  // A question still open is answered with null first.
  void Choose(std::vector<NSDiskModelPtr> disks, QWidget* sender, std::function<void(NSDiskModelPtr)> done);
  void ChoiceEvent(int row);
  void OKBtEvent();
  void CancelBtEvent();
  void UpdateLanguage();

  int chosenRow() const { return m_Chosen; }

  // The parts, for tests; null until the window loads.
  NSViewColor* ContentView = nullptr;
  QLabel* PromptText = nullptr;
  QScrollArea* DiskList = nullptr;
  std::vector<NSButton*> DiskButtons;
  NSButton* OKBt = nullptr;
  NSButton* CancelBt = nullptr;

 protected:
  void windowDidLoad() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LoadRows();
  void Layout();
  void PaintRows();
  // Hands the answer on (once) and closes the window.
  void Finish(NSDiskModelPtr disk);

  std::vector<NSDiskModelPtr> m_Disks;
  std::function<void(NSDiskModelPtr)> m_Done;
  int m_Chosen = 0;
};
