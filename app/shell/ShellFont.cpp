/*
 * Rounds to whole pixels, 12.5 to 13, and never below the 1 Qt needs.
 */
#include "ShellFont.h"

#include <QFontDatabase>
#include <cmath>

QFont SystemFontOfSize(float size, bool bold) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  font.setBold(bold);
  return font;
}
