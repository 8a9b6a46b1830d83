#pragma once
// Texts that come from a disk (a found file's name, path, text, tags, properties, a volume's
// label, a reason that quotes one) are shown as their characters, wherever they are shown. Qt
// takes a label's, a tool tip's or a message box's text that looks like markup as rich text:
// a name like "<img src=data:...>" would draw a picture, decoded by an image plugin in this
// process, or words of its own over the window's. Every such text goes through these.

#include <QMessageBox>
#include <QString>

#include <string>

class QLabel;
class QWidget;

// A found name, path or volume label as shown: every bidirectional control in it (the direction
// marks, embeddings, overrides and isolates and their pops) written out as its code, "[U+202E]".
// Laid out, a right-to-left override would turn the rest of the name around and hide its kind
// ("invoice<U+202E>txt.exe" reads "invoiceexe.txt"), and a pop would end an isolate the window put
// around the name. Only for showing: where the name is data (a save's target) it stays as found.
QString ShownName(const QString& found);
std::string ShownName(const std::string& found);

// The label shows whatever it is given as plain text, from now on.
void KeepPlain(QLabel* label);
// Both texts of the message box (its informative one once it has one) as plain text.
void KeepPlain(QMessageBox* box);
// Shows the text in the label as plain text.
void ShowPlain(QLabel* label, const QString& text);
// QMessageBox::warning, its text shown as plain text.
QMessageBox::StandardButton WarnPlain(QWidget* parent, const QString& title, const QString& text,
                                      QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                      QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// A text Qt will take as rich text that shows `text` as its characters, its spaces and line
// breaks kept: for the places that always guess (tool tips, an item's tool-tip role). Empty stays
// empty (no tool tip).
QString PlainRichText(const QString& text);
// The widget's tool tip showing the text as its characters.
void ShowPlainToolTip(QWidget* widget, const QString& text);
