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
  // Rows are drawn from this: a name is decoded only when its UTF-8 holds a control's bytes
  // (U+061C is D8 9C, the others E2 80 xx and E2 81 xx).
  bool holds = false;
  for (size_t at = found.find_first_of("\xD8\xE2"); at != std::string::npos && !holds;
       at = found.find_first_of("\xD8\xE2", at + 1)) {
    const auto byte = [&found](size_t i) { return i < found.size() ? static_cast<unsigned char>(found[i]) : 0u; };
    if (byte(at) == 0xD8) {
      holds = byte(at + 1) == 0x9C;
    } else if (byte(at + 1) == 0x80 || byte(at + 1) == 0x81) {
      const char16_t code = static_cast<char16_t>(0x2000 | ((byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F));
      holds = BidiControl(code);
    }
  }
  return holds ? ShownName(QString::fromStdString(found)).toStdString() : found;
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
