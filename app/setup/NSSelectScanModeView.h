#pragma once

// The wizard's scan-mode page: the steps header and one panel per scan mode the chosen disk
// offers (deleted-file, deep, formatted). It keeps only the chosen mode.

#include <QLabel>
#include <QWidget>
#include <array>
#include <cstdint>

#include "NSButton.h"
#include "NSDiskModel.h"
#include "NSScanDataManager.h"  // EScanMode, the application's scan modes
#include "NSStepsHeader.h"
#include "NSViewColor.h"

class NSSelectScanModeView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPanelWidth = 930;
  static constexpr int kPanelHeight = 100;

  explicit NSSelectScanModeView(const QRect& frame, QWidget* parent = nullptr);

  int64_t SelectMode() const { return m_SelectMode; }
  void setSelectMode(int64_t mode);
  // Shows the panels of the modes the disk offers and chooses its default mode.
  void ScanDiskModel(const NSDiskModelPtr& disk);
  void UpdateLanguage();

  void DeleteScanBtEvent() { setSelectMode(EScanModeDeleted); }
  void DeepScanBtEvent() { setSelectMode(EScanModeDeep); }
  void FormatScanBtEvent() { setSelectMode(EScanModeFormatted); }

  NSStepsHeader* StepsView = nullptr;
  // Panels in the order deleted-file, deep, formatted.
  std::array<NSViewColor*, 3> ScanView{};
  std::array<QLabel*, 3> SelectIcon{};
  std::array<QLabel*, 3> Title{};
  std::array<QLabel*, 3> SubTitle{};
  std::array<NSButton*, 3> ScanBt{};

  // Places header and panels for the current size and writing direction.
  void Layout();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int64_t m_SelectMode = EScanModeDeleted;
};
