/*
 * Shows a file's text in a read-only editor. A non-empty text already held by the file object is
 * used directly; otherwise the source is asked and its answer is posted to the main queue. Both
 * ways end in DocumentPreviewReply, which treats a missing or an empty text as a failure.
 */
#include "NSPreViewDocument.h"

#include "LocalizedText.h"
#include "MainQueue.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>

NSPreViewDocument::NSPreViewDocument(QWidget* parent) : NSPreViewObject(parent) {
  m_DocumentText = new QPlainTextEdit(ContentView());
  m_DocumentText->setReadOnly(true);
  m_DocumentText->setFrameShape(QFrame::NoFrame);
  ContentView()->layout()->addWidget(LoadingText());
  ContentView()->layout()->addWidget(m_DocumentText);
  LoadingText()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void NSPreViewDocument::ShowFilePreview(NSFileDataPtr file, PreviewSource source) {
  show();
  setPreview(std::move(file), std::move(source));
  const std::optional<std::string> stored = PreviewFile() ? PreviewFile()->PreviewText() : std::nullopt;
  if (stored && !stored->empty()) {
    DocumentPreviewReply(stored);
    return;
  }
  ShowLoading();
  // Without a preview function no answer would ever come, so the failure is told at once instead
  // of leaving the label on loading.
  if (!Source().preview) {
    DocumentPreviewReply(std::nullopt);
    return;
  }
  QPointer<NSPreViewDocument> guard(this);
  Source().preview(
      [guard](std::optional<PreviewBytes>, std::optional<std::string> text) {
        PostToMainQueue([guard, text = std::move(text)] {
          if (guard) guard->DocumentPreviewReply(text);
        });
      },
      NoAnswerHandler());
}

void NSPreViewDocument::DocumentPreviewReply(const std::optional<std::string>& text) {
  if (!text || text->empty()) {
    m_DocumentText->clear();
    ShowFailure(Tr("FileIsNoExists"));
    return;
  }
  m_DocumentText->setPlainText(QString::fromStdString(*text));
  ShowLoaded(false);
}
