/*
 * Turns a six-character text into a colour, one pair per channel.
 */
#include "NSColorExternal.h"

namespace {

// Lower-case letters are not accepted, so the text must be upper-cased first, as ColorHex does.
int HexDigit(QChar c) {
  if (c >= '0' && c <= '9') return c.unicode() - '0';
  if (c >= 'A' && c <= 'F') return c.unicode() - 'A' + 10;
  return -1;
}

// The leading hex digits of a pair; none gives 0.
int PairValue(const QString& pair) {
  int value = 0;
  for (const QChar c : pair) {
    const int digit = HexDigit(c);
    if (digit < 0) break;
    // "F3" gives 15 * 16 + 3 = 243.
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

QColor ColorHex(const QString& text) {
  const QString hex = text.trimmed().toUpper();
  if (hex.size() != 6) return QColor(Qt::white);
  return QColor(PairValue(hex.mid(0, 2)), PairValue(hex.mid(2, 2)), PairValue(hex.mid(4, 2)));
}
