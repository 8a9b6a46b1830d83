#pragma once

// The wizard's steps header (disk, scan mode, file types) shared by the scan-mode page and the
// file-type page: three overlapping step pictures with their titles and the marks of the steps
// already done, 960 x 50, mirrored for right-to-left languages.

#include <QLabel>
#include <array>

#include "NSViewColor.h"

struct NSStepsHeaderLook {
  std::array<const char*, 3> images;      // picture names of steps 1 to 3
  std::array<const char*, 3> titleKeys;   // title keys of steps 1 to 3
  std::array<const char*, 3> titleColours;
  int marks = 1;                          // marks on step 1 (and on step 2 when 2)
};

class NSStepsHeader : public NSViewColor {
  Q_OBJECT
 public:
  static constexpr int kWidth = 960;
  static constexpr int kHeight = 50;
  static constexpr int kMarkSize = 15;

  NSStepsHeader(const NSStepsHeaderLook& look, QWidget* parent);

  std::array<QLabel*, 3> StepsImage{};
  std::array<QLabel*, 3> StepsText{};
  std::array<QLabel*, 2> SelectBoxImage{};

  // Three steps, or two without the scan-mode step; places everything for the direction.
  void Layout(bool threeSteps, bool rightToLeft);
  void UpdateLanguage();

 private:
  NSStepsHeaderLook m_Look;
};
