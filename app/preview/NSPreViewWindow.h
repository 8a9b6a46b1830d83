#pragma once
// The viewer of every other found file. The file is first recovered into a folder of its own in
// the preview cache; the viewer then shows what the application can render itself from that copy
// (a picture, a PDF's first page, the start of a text) and otherwise the hex dump of its first
// bytes, always under the file's name, kind and size. Only bounded parts of the copy are read,
// and no outside program is started.

#include "NSPreViewObject.h"
#include "PreviewPicture.h"

#include <QString>

#include <cstdint>
#include <memory>

class HexTable;
class PreviewCacheCopy;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;

class NSPreViewWindow : public NSPreViewObject {
  Q_OBJECT
 public:
  // The start of a text that is shown, and of any other file the bytes that are dumped.
  static constexpr qint64 kTextBytes = 64 << 10;
  static constexpr qint64 kHexBytes = 1920;

  explicit NSPreViewWindow(QWidget* parent = nullptr);

  void PreviewFile(NSFileDataPtr file, PreviewSource source);
  void ShowFilePreview(NSFileDataPtr file, PreviewSource source) override;
  // Lets go of the cached copy; its folder goes once no one else holds it.
  void Clear() override;

  QLabel* FileFacts() const { return m_FileFacts; }
  HexTable* HexView() const { return m_HexView; }
  QLabel* Picture() const { return m_Picture; }
  QPlainTextEdit* Text() const { return m_Text; }
  QWidget* ShownView() const;
  const std::shared_ptr<PreviewCacheCopy>& CachedCopy() const { return m_Copy; }

 private:
  // The copy is read as a picture by a reader on a thread of its own (a picture that takes its
  // reader's whole time holds no window); then shown as what it is.
  void CopyReply(std::shared_ptr<PreviewCacheCopy> copy);
  void ShowCopy(uint64_t shown, const FittedPicture& fitted);
  void ShowView(QWidget* view);

  std::shared_ptr<PreviewCacheCopy> m_Copy;
  // Counts the copies shown, so that a decode ending late is not shown over a later one.
  uint64_t m_Shown = 0;
  QLabel* m_FileFacts = nullptr;
  QStackedWidget* m_Views = nullptr;
  QLabel* m_Picture = nullptr;
  QPlainTextEdit* m_Text = nullptr;
  HexTable* m_HexView = nullptr;
};

// Whether the bytes read as text: UTF-8 without invalid sequences and without control characters
// but tab, line breaks, form feed and escape. A sequence cut off at the end counts as text, since
// the bytes may be the start of a longer file.
bool LooksLikeText(const QByteArray& bytes);
