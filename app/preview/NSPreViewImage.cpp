/*
 * Fetches a picture's bytes, decodes them on a detached thread and puts the result in a label.
 * Each ShowFilePreview raises m_Shown; the decode carries the number back, and ShowFitted drops a
 * result whose number is no longer current. The cancel object is shared with the thread, so a new
 * preview or the destructor can end a decode still running.
 */
#include "NSPreViewImage.h"

#include "LocalizedText.h"
#include "MainQueue.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPointer>

#include <thread>

NSPreViewImage::NSPreViewImage(QWidget* parent) : NSPreViewObject(parent) {
  m_PreViewImage = new QLabel(ContentView());
  m_PreViewImage->setAlignment(Qt::AlignCenter);
  m_PreViewImage->setMinimumSize(1, 1);
  // The pixmap must not drive the layout: the label takes the room that is left, and that room is
  // the size the picture is decoded to.
  m_PreViewImage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  ContentView()->layout()->addWidget(m_PreViewImage);
  ContentView()->layout()->addWidget(LoadingText());
  LoadingText()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

NSPreViewImage::~NSPreViewImage() { CancelDecode(); }

void NSPreViewImage::CancelDecode() {
  if (m_DecodeCancel) m_DecodeCancel->Cancel();
  // Only this window's share is dropped; the thread's own share keeps the object alive until the
  // decode returns.
  m_DecodeCancel.reset();
}

void NSPreViewImage::ShowFilePreview(NSFileDataPtr file, PreviewSource source) {
  CancelDecode();
  show();
  setPreview(std::move(file), std::move(source));
  ShowLoading();
  ++m_Shown;
  if (!Source().preview) {
    ShowFitted(m_Shown, FittedPicture());
    return;
  }
  QPointer<NSPreViewImage> guard(this);
  Source().preview(
      [guard](std::optional<PreviewBytes> image, std::optional<std::string>) {
        PostToMainQueue([guard, image = std::move(image)]() mutable {
          if (guard) guard->ImagePreviewReply(std::move(image));
        });
      },
      NoAnswerHandler());
}

void NSPreViewImage::ImagePreviewReply(std::optional<PreviewBytes> image) {
  if (!image) {
    ShowFitted(m_Shown, FittedPicture());
    return;
  }
  // Decoded at the size of the view it is shown in.
  QPointer<NSPreViewImage> guard(this);
  // The size and the file's length are read here because the thread must not touch widgets.
  const QSize room = m_PreViewImage->size();
  const uint64_t fileBytes = PreviewFile() ? PreviewFile()->FileSize() : 0;
  CancelDecode();
  m_DecodeCancel = std::make_shared<PictureReaderCancel>();
  std::thread([guard, shown = m_Shown, room, fileBytes, image = std::move(*image), cancel = m_DecodeCancel] {
    FittedPicture fitted =
        DecodePictureToFit(image, room, kWindowDecodeWait, fileBytes, PictureShownIn::window, cancel->Fd());
    PostToMainQueue([guard, shown, fitted = std::move(fitted)] {
      if (guard) guard->ShowFitted(shown, fitted);
    });
  }).detach();
}

void NSPreViewImage::ShowFitted(uint64_t shown, const FittedPicture& fitted) {
  if (shown != m_Shown) return;
  const QImage& picture = fitted.picture;
  // Paths that have no image pass an empty FittedPicture and end here too. Busy is told before too
  // large, and the missing-file text is what remains.
  if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) {
    // Refused for now (no room among the decodes under way): shown again it is decoded again.
    ShowFailure(Tr(fitted.busy ? "PictureBusyTryAgain" : fitted.tooLarge ? "PictureTooLargeToShow" : "FileIsNoExists"));
    return;
  }
  m_PreViewImage->setPixmap(QPixmap::fromImage(picture));
  ShowLoaded(true);
}
