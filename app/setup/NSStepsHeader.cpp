/*
 * Draws the row of step pictures, titles and done marks from a look given once at construction.
 * The constructor creates the widgets; Layout then decides which slot each step takes and can be
 * called again whenever the direction or the number of steps changes.
 */
#include "NSStepsHeader.h"

#include "LocalizedText.h"
#include "NSColorExternal.h"
#include "SetupLook.h"
#include "ShellFont.h"

namespace {

constexpr int kSlot = NSStepsHeader::kWidth / 3;  // 320
constexpr int kLabelHeight = 20;

}  // namespace

// The look is copied, but it holds bare string pointers that UpdateLanguage and Layout read later,
// so those strings must outlive the header.
NSStepsHeader::NSStepsHeader(const NSStepsHeaderLook& look, QWidget* parent) : NSViewColor(parent), m_Look(look) {
  resize(kWidth, kHeight);
  for (int step = 0; step < 3; ++step) {
    StepsImage[step] = CreateImageView(QRect(0, 0, kSlot, kHeight), this);
    StepsText[step] = CreateLabel(QRect(0, (kHeight - kLabelHeight) / 2, kSlot - 95, kLabelHeight), this);
    StepsText[step]->setFont(SystemFontOfSize(13));
    StepsText[step]->setAlignment(Qt::AlignCenter);
    StepsText[step]->setStyleSheet(QStringLiteral("color: #%1").arg(QString::fromLatin1(look.titleColours[step])));
  }
  // Later steps lie above earlier ones where their pictures overlap; the marks on top.
  for (int step = 0; step < 3; ++step) {
    StepsImage[step]->raise();
    StepsText[step]->raise();
  }
  // Stops at two marks whatever the look asks for. A mark not made stays null, which is why Layout
  // tests for it.
  for (int mark = 0; mark < look.marks && mark < 2; ++mark) {
    SelectBoxImage[mark] = CreateImageView(QRect(0, 0, kMarkSize, kMarkSize), this);
    SetImage(SelectBoxImage[mark], QStringLiteral("SelectBox"));
    SelectBoxImage[mark]->raise();
  }
  UpdateLanguage();
  // Only a starting state; the owning page calls Layout again with the real direction.
  Layout(true, false);
}

void NSStepsHeader::UpdateLanguage() {
  for (int step = 0; step < 3; ++step) StepsText[step]->setText(Tr(m_Look.titleKeys[step]));
}

void NSStepsHeader::Layout(bool threeSteps, bool rightToLeft) {
  // Slots at 15, 320 and 625; neighbouring pictures overlap by 15.
  const std::array<int, 3> slotX{15, kSlot, 2 * kSlot - 15};
  // Maps each step to a slot, with -1 for a hidden step. With two steps the last one moves into
  // the middle slot, so they stay adjacent: x 15 and 320 left to right, 625 and 320 right to left.
  std::array<int, 3> slotOfStep{};
  if (threeSteps) {
    slotOfStep = rightToLeft ? std::array<int, 3>{2, 1, 0} : std::array<int, 3>{0, 1, 2};
  } else {
    slotOfStep = rightToLeft ? std::array<int, 3>{2, -1, 1} : std::array<int, 3>{0, -1, 1};
  }
  for (int step = 0; step < 3; ++step) {
    const int slot = slotOfStep[step];
    const bool shown = slot >= 0;
    StepsImage[step]->setVisible(shown);
    StepsText[step]->setVisible(shown);
    if (step < 2 && SelectBoxImage[step] != nullptr) SelectBoxImage[step]->setVisible(shown);
    if (!shown) continue;
    const int x = slotX[slot];
    StepsImage[step]->setGeometry(x, 0, kSlot, kHeight);
    SetImage(StepsImage[step], QString::fromLatin1(m_Look.images[step]), rightToLeft);
    // In slot 0 the first step's label runs from 60 to 290, centred on the picture's middle at
    // 175.
    const int labelX = slot == 0 ? 60 : x + 65;
    const int labelWidth = kSlot - (step == 0 ? 90 : 95);
    StepsText[step]->setGeometry(labelX, (kHeight - kLabelHeight) / 2, labelWidth, kLabelHeight);
    if (step < 2 && SelectBoxImage[step] != nullptr) {
      // The mark sits at the picture's trailing end, 15 in from the edge: for step 1 that is x 305
      // left to right and 640 right to left.
      const int markX = rightToLeft ? x + 15 : x + kSlot - kMarkSize - 15;
      SelectBoxImage[step]->setGeometry(markX, (kHeight - kMarkSize) / 2, kMarkSize, kMarkSize);
    }
  }
}
