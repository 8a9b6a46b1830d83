#include "PlainText.h"

#include <QLabel>
#include <QMessageBox>
#include <QWidget>

#include <algorithm>

namespace {

// Unicode's bidirectional controls: the Arabic letter mark, the left-to-right and right-to-left
// marks, the embeddings and overrides and their pop, the isolates and theirs.
bool BidiControl(char16_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

QString ShownName(const QString& found) {
  if (std::none_of(found.begin(), found.end(), [](QChar c) { return BidiControl(c.unicode()); })) return found;
  QString shown;
  shown.reserve(found.size() + 16);
  for (const QChar c : found) {
    if (BidiControl(c.unicode()))
      shown += QStringLiteral("[U+") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0') + u']';
    else
      shown += c;
  }
  return shown;
}

std::string ShownName(const std::string& found) {
  // Every control is encoded with a lead byte of 0xD8 (U+061C) or 0xE2: most names hold neither.
  if (found.find_first_of("\xD8\xE2") == std::string::npos) return found;
  return ShownName(QString::fromStdString(found)).toStdString();
}

void KeepPlain(QLabel* label) { label->setTextFormat(Qt::PlainText); }

void KeepPlain(QMessageBox* box) {
  box->setTextFormat(Qt::PlainText);
  // Qt makes the informative label with the first informative text, and leaves it guessing.
  if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) KeepPlain(informative);
}

void ShowPlain(QLabel* label, const QString& text) {
  KeepPlain(label);
  label->setText(text);
}

QMessageBox::StandardButton WarnPlain(QWidget* parent, const QString& title, const QString& text,
                                      QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
  QMessageBox box(QMessageBox::Warning, title, text, buttons, parent);
  box.setDefaultButton(defaultButton);
  KeepPlain(&box);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString PlainRichText(const QString& text) {
  if (text.isEmpty()) return text;
  return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void ShowPlainToolTip(QWidget* widget, const QString& text) { widget->setToolTip(PlainRichText(text)); }
