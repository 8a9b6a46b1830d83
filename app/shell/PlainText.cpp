#include "PlainText.h"

#include <QLabel>
#include <QMessageBox>
#include <QWidget>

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
