#include "NSPreViewWindow.h"

#include "HexTable.h"
#include "LocalizedText.h"
#include "MainQueue.h"
#include "NSStringMyExtensions.h"
#include "PreviewPicture.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QStringDecoder>

#include <algorithm>

bool LooksLikeText(const PreviewBytes& bytes) {
  if (bytes.empty() || std::find(bytes.begin(), bytes.end(), 0) != bytes.end()) return false;
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return !decoder.hasError();
}

NSPreViewWindow::NSPreViewWindow(QWidget* parent) : NSPreViewObject(parent) {
  m_FileFacts = new QLabel(ContentView());
  m_FileFacts->setWordWrap(true);
  m_FileFacts->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_Views = new QStackedWidget(ContentView());
  m_Picture = new QLabel(m_Views);
  m_Picture->setAlignment(Qt::AlignCenter);
  m_Picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  m_Text = new QPlainTextEdit(m_Views);
  m_Text->setReadOnly(true);
  m_HexView = new HexTable(m_Views);
  m_Views->addWidget(m_Picture);
  m_Views->addWidget(m_Text);
  m_Views->addWidget(m_HexView);
  ContentView()->layout()->addWidget(m_FileFacts);
  ContentView()->layout()->addWidget(LoadingText());
  ContentView()->layout()->addWidget(m_Views);
  LoadingText()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  m_Views->hide();
}

QWidget* NSPreViewWindow::ShownView() const { return m_Views->isHidden() ? nullptr : m_Views->currentWidget(); }

void NSPreViewWindow::PreviewFile(NSFileDataPtr file, PreviewSource source) {
  show();
  setPreview(std::move(file), std::move(source));
  const std::string name = NSPreViewObject::PreviewFile()->FileName().value_or("");
  m_FileFacts->setText(TrFormat("PreviewFileName", {name}) + QStringLiteral("\n") +
                       TrFormat("PreviewFileKind", {TrText(MyExtensions::VerifyFileType(name).c_str())}) +
                       QStringLiteral("\n") +
                       TrFormat("PreviewFileSize", {MyExtensions::byte(NSPreViewObject::PreviewFile()->FileSize())}));
  m_Views->hide();
  ShowLoading();
  if (!Source().contents) {
    ContentsReply(std::nullopt);
    return;
  }
  QPointer<NSPreViewWindow> guard(this);
  Source().contents([guard](std::optional<PreviewBytes> data) {
    PostToMainQueue([guard, data = std::move(data)] {
      if (guard) guard->ContentsReply(data);
    });
  });
}

void NSPreViewWindow::ContentsReply(const std::optional<PreviewBytes>& data) {
  if (!data) {
    ShowFailure(Tr("FileIsNoExists"));
    return;
  }
  const QImage picture = DecodePreviewPicture(*data);
  if (!picture.isNull()) {
    m_Views->setCurrentWidget(m_Picture);
    m_Views->show();
    m_Picture->setPixmap(QPixmap::fromImage(FitPicture(picture, m_Views->size())));
  } else if (LooksLikeText(*data)) {
    m_Views->setCurrentWidget(m_Text);
    m_Views->show();
    m_Text->setPlainText(
        QString::fromUtf8(reinterpret_cast<const char*>(data->data()), static_cast<qsizetype>(data->size())));
  } else {
    m_Views->setCurrentWidget(m_HexView);
    m_Views->show();
    m_HexView->ShowBytes(*data);
  }
  ShowLoaded(false);
}
