#include "LeftToRightRun.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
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

// Draws item texts and menu rows (a combo box's list) left to right.
class LeftToRightTextStyle : public QProxyStyle {
 public:
  void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                    const QString& text, QPalette::ColorRole role) const override {
    painter->save();
    painter->setLayoutDirection(Qt::LeftToRight);
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, role);
    painter->restore();
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* row = element == CE_MenuItem ? qstyleoption_cast<const QStyleOptionMenuItem*>(option) : nullptr;
    if (row == nullptr) {
      QProxyStyle::drawControl(element, option, painter, widget);
      return;
    }
    QStyleOptionMenuItem leftToRight(*row);
    leftToRight.direction = Qt::LeftToRight;
    painter->save();
    painter->setLayoutDirection(Qt::LeftToRight);
    QProxyStyle::drawControl(element, &leftToRight, painter, widget);
    painter->restore();
  }
};

// One style for every widget that draws its texts left to right, kept for the life of the process
// (a widget does not own its style); it draws through the application's style.
QStyle* LeftToRightStyle() {
  static LeftToRightTextStyle* const style = new LeftToRightTextStyle();
  return style;
}

}  // namespace

QString LeftToRightRun(const QString& text) {
  if (NSLanguage::shareInstance().Direction() != 1 || text.isEmpty()) return text;
  return QChar(kLeftToRightIsolate) + Unbreakable(text) + QChar(kPopDirectionalIsolate);
}

QString UnbrokenRun(const QString& text) {
  return NSLanguage::shareInstance().Direction() == 1 ? LeftToRightRun(text) : Unbreakable(text);
}

void ShowLeftToRight(QLabel* label) {
  const bool rightToLeft = NSLanguage::shareInstance().Direction() == 1;
  label->setLayoutDirection(Qt::LeftToRight);
  const Qt::Alignment vertical = label->alignment() & Qt::AlignVertical_Mask;
  label->setAlignment(vertical | Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft));
}

void ShowLeftToRight(QComboBox* paths) {
  paths->setLayoutDirection(Qt::LeftToRight);
  paths->setStyle(LeftToRightStyle());
}

void ShowLeftToRight(QFileDialog* chooser) {
  for (const char* paths : {"lookInCombo", "fileTypeCombo"}) {
    if (auto* box = chooser->findChild<QComboBox*>(QLatin1String(paths))) ShowLeftToRight(box);
  }
  if (auto* typed = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
    typed->setLayoutDirection(Qt::LeftToRight);
  // Qt 6.4 aligns the title of a mirrored button with an icon (the desktop's themes give Save and
  // Cancel one) against the painter's direction a second time: the title lands at the far edge,
  // cut off ("ألغ"). Drawn with a left-to-right painter, it stands beside its icon; a title of
  // one script reads the same either way.
  if (auto* buttons = chooser->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
    for (QAbstractButton* button : buttons->buttons()) button->setStyle(LeftToRightStyle());
  }
}
