#pragma once
// Shows a found text document, or an archive's listing of its entries, as plain text.

#include "NSPreViewObject.h"

class QPlainTextEdit;

class NSPreViewDocument : public NSPreViewObject {
  Q_OBJECT
 public:
  explicit NSPreViewDocument(QWidget* parent = nullptr);

  // A text the thumbnail pane already holds for the file is shown at once, without a request.
  void ShowFilePreview(NSFileDataPtr file, PreviewSource source) override;
  QPlainTextEdit* DocumentText() const { return m_DocumentText; }

 private:
  void DocumentPreviewReply(const std::optional<std::string>& text);

  QPlainTextEdit* m_DocumentText = nullptr;
};
