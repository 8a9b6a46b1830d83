/*
 * Shows a found file from its cached copy as a picture, a text or a hex dump, one view of a stack
 * at a time. PreviewFile drops the old preview and asks for the copy, CopyReply opens it and
 * decodes on a detached thread, and ShowCopy picks the view. Text and hex are tried only when no
 * picture came out and the decoder gave neither a busy nor a too-large result. m_Copy is held
 * meanwhile, since ShowCopy opens its path a second time.
 */
#include "NSPreViewWindow.h"

#include "HexTable.h"
#include "LocalizedText.h"
#include "MainQueue.h"
#include "NSStringMyExtensions.h"
#include "PlainText.h"
#include "PreviewCache.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QStringDecoder>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

// The bytes 'a', 0xC3 pass, as the sequence may go on past the end, while 'a', 0xC3, 'b' fails,
// and so does a single zero byte anywhere. Empty input is not text.
bool LooksLikeText(const QByteArray& bytes) {
  if (bytes.isEmpty()) return false;
  // Control characters other than the layout ones (tab, line breaks, form feed, escape) mark data.
  for (const char c : bytes) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
    // character below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f' && byte != 0x1B) || byte == 0x7F)
      return false;
  }
  // Stateful decoding leaves a cut-off last sequence pending instead of calling it an error.
  QStringDecoder decoder(QStringDecoder::Utf8);
  // decode() does its work only when its result is converted to a QString, so this otherwise
  // unread variable is what makes hasError() meaningful.
  const QString text = decoder.decode(bytes);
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

// isHidden() tells the stack's own state, so the answer does not depend on whether the window
// itself is on screen.
QWidget* NSPreViewWindow::ShownView() const { return m_Views->isHidden() ? nullptr : m_Views->currentWidget(); }

void NSPreViewWindow::ShowFilePreview(NSFileDataPtr file, PreviewSource source) {
  PreviewFile(std::move(file), std::move(source));
}

void NSPreViewWindow::PreviewFile(NSFileDataPtr file, PreviewSource source) {
  show();
  Clear();
  setPreview(std::move(file), std::move(source));
  // This class's own PreviewFile method hides the base getter of the same name, hence the
  // qualified call.
  const NSFileDataPtr& shown = NSPreViewObject::PreviewFile();
  const std::string name = shown ? shown->FileName().value_or("") : std::string();
  ShowPlain(m_FileFacts, TrFormat("PreviewFileName", {ShownName(name)}) + QStringLiteral("\n") +
                             TrFormat("PreviewFileKind", {TrText(MyExtensions::VerifyFileType(name).c_str())}) +
                             QStringLiteral("\n") +
                             TrFormat("PreviewFileSize", {MyExtensions::byte(shown ? shown->FileSize() : 0)}));
  m_Views->hide();
  ShowLoading();
  if (!Source().cachedCopy) {
    CopyReply(nullptr);
    return;
  }
  QPointer<NSPreViewWindow> guard(this);
  Source().cachedCopy([guard](std::shared_ptr<PreviewCacheCopy> copy) {
    PostToMainQueue([guard, copy = std::move(copy)] {
      if (guard) guard->CopyReply(copy);
    });
  });
}

void NSPreViewWindow::Clear() {
  m_Copy.reset();
  m_Picture->clear();
  m_Text->clear();
  m_HexView->setRowCount(0);
}

void NSPreViewWindow::ShowView(QWidget* view) {
  m_Views->setCurrentWidget(view);
  m_Views->show();
  ShowLoaded(false);
}

void NSPreViewWindow::CopyReply(std::shared_ptr<PreviewCacheCopy> copy) {
  // Raised even when the copy is missing or cannot be opened, so that an earlier decode still
  // running cannot replace the failure message.
  ++m_Shown;
  // Opened here, once: the reader's thread reads what was opened, however long the window keeps
  // the copy.
  const int opened = copy ? ::open(copy->Path().c_str(), O_RDONLY | O_CLOEXEC) : -1;
  if (opened < 0) {
    ShowFailure(Tr("FileIsNoExists"));
    return;
  }
  m_Copy = std::move(copy);
  QPointer<NSPreViewWindow> guard(this);
  std::thread([guard, shown = m_Shown, room = m_Views->size(), opened] {
    FittedPicture fitted;
    {
      QFile file;
      // Once open() succeeds the QFile owns the descriptor and closes it at the end of this block,
      // before the result is posted. An empty file is not decoded and leaves the result as it was
      // constructed.
      if (file.open(opened, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) && file.size() > 0)
        fitted = DecodeDeviceToFit(file, room, kWindowDecodeWait);
    }
    PostToMainQueue([guard, shown, fitted = std::move(fitted)] {
      if (guard) guard->ShowCopy(shown, fitted);
    });
  }).detach();
}

void NSPreViewWindow::ShowCopy(uint64_t shown, const FittedPicture& fitted) {
  // Clear releases the copy without raising the count, so a decode that ends after it is caught by
  // the second test.
  if (shown != m_Shown || !m_Copy) return;
  if (!fitted.picture.isNull()) {
    ShowView(m_Picture);
    m_Picture->setPixmap(QPixmap::fromImage(fitted.picture));
    return;
  }
  // Refused for now (no room among the decodes under way), it is shown when asked again.
  if (fitted.tooLarge || fitted.busy) {
    ShowFailure(Tr(fitted.busy ? "PictureBusyTryAgain" : "PictureTooLargeToShow"));
    return;
  }
  QFile file(QString::fromStdString(m_Copy->Path()));
  if (!file.open(QIODevice::ReadOnly)) {
    ShowFailure(Tr("FileIsNoExists"));
    return;
  }
  // One read serves both views: of a 100000-byte file 65536 bytes are tested as text, and if they
  // fail the first 1920 of them are dumped. An empty file ends as an empty hex table.
  const QByteArray start = file.read(kTextBytes);
  if (LooksLikeText(start)) {
    ShowView(m_Text);
    // A cut-off last sequence is dropped rather than shown as a replacement character.
    QStringDecoder decoder(QStringDecoder::Utf8);
    m_Text->setPlainText(decoder.decode(start));
    return;
  }
  const QByteArray head = start.left(kHexBytes);
  ShowView(m_HexView);
  m_HexView->ShowBytes(PreviewBytes(head.begin(), head.end()));
}
