#pragma once
// The viewer of every other found file. It shows what the application can render itself (a
// picture, a PDF's first page, a text) and otherwise the file's name, kind, size and the hex dump
// of its first bytes. The file is read into memory from the service: no copy lands on a disk and
// no outside program is started.

#include "NSPreViewObject.h"

class HexTable;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;

class NSPreViewWindow : public NSPreViewObject {
  Q_OBJECT
 public:
  explicit NSPreViewWindow(QWidget* parent = nullptr);

  void PreviewFile(NSFileDataPtr file, PreviewSource source);

  QLabel* FileFacts() const { return m_FileFacts; }
  HexTable* HexView() const { return m_HexView; }
  QLabel* Picture() const { return m_Picture; }
  QPlainTextEdit* Text() const { return m_Text; }
  QWidget* ShownView() const;

 private:
  void ContentsReply(const std::optional<PreviewBytes>& data);

  QLabel* m_FileFacts = nullptr;
  QStackedWidget* m_Views = nullptr;
  QLabel* m_Picture = nullptr;
  QPlainTextEdit* m_Text = nullptr;
  HexTable* m_HexView = nullptr;
};

// Whether the bytes read as text: valid UTF-8 without NUL characters.
bool LooksLikeText(const PreviewBytes& bytes);
