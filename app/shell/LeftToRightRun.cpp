#include "LeftToRightRun.h"

#include <QLabel>
#include <QTextBoundaryFinder>

#include "NSLanguage.h"

namespace {

constexpr char16_t kLeftToRightIsolate = 0x2066;
constexpr char16_t kPopDirectionalIsolate = 0x2069;
constexpr char16_t kWordJoiner = 0x2060;

// A word joiner at every place inside the text where a line could break.
QString Unbreakable(const QString& text) {
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
  QString bound;
  bound.reserve(text.size() + text.size() / 4);
  qsizetype from = 0;
  for (qsizetype at = breaks.toNextBoundary(); at > 0 && at < text.size(); at = breaks.toNextBoundary()) {
    bound += QStringView(text).mid(from, at - from);
    bound += QChar(kWordJoiner);
    from = at;
  }
  bound += QStringView(text).mid(from);
  return bound;
}

}  // namespace

QString LeftToRightRun(const QString& text) {
  if (NSLanguage::shareInstance().Direction() != 1 || text.isEmpty()) return text;
  return QChar(kLeftToRightIsolate) + Unbreakable(text) + QChar(kPopDirectionalIsolate);
}

void ShowLeftToRight(QLabel* label) {
  const bool rightToLeft = NSLanguage::shareInstance().Direction() == 1;
  label->setLayoutDirection(Qt::LeftToRight);
  const Qt::Alignment vertical = label->alignment() & Qt::AlignVertical_Mask;
  label->setAlignment(vertical | Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft));
}
