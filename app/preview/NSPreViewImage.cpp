#include "NSPreViewImage.h"

#include "LocalizedText.h"
#include "MainQueue.h"
#include "PreviewPicture.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPointer>

NSPreViewImage::NSPreViewImage(QWidget* parent) : NSPreViewObject(parent) {
  m_PreViewImage = new QLabel(ContentView());
  m_PreViewImage->setAlignment(Qt::AlignCenter);
  m_PreViewImage->setMinimumSize(1, 1);
  m_PreViewImage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  ContentView()->layout()->addWidget(m_PreViewImage);
  ContentView()->layout()->addWidget(LoadingText());
  LoadingText()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void NSPreViewImage::ShowFilePreview(NSFileDataPtr file, PreviewSource source) {
  show();
  setPreview(std::move(file), std::move(source));
  ShowLoading();
  if (!Source().preview) {
    ImagePreviewReply(std::nullopt);
    return;
  }
  QPointer<NSPreViewImage> guard(this);
  Source().preview(
      [guard](std::optional<PreviewBytes> image, std::optional<std::string>) {
        PostToMainQueue([guard, image = std::move(image)] {
          if (guard) guard->ImagePreviewReply(image);
        });
      },
      NoAnswerHandler());
}

void NSPreViewImage::ImagePreviewReply(const std::optional<PreviewBytes>& image) {
  // Decoded at the size of the view it is shown in.
  const FittedPicture fitted = image ? DecodePictureToFit(*image, m_PreViewImage->size(), kWindowDecodeWait,
                                                          PreviewFile() ? PreviewFile()->FileSize() : 0)
                                     : FittedPicture();
  const QImage& picture = fitted.picture;
  if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) {
    // Refused for now (no room among the decodes under way): shown again it is decoded again.
    ShowFailure(Tr(fitted.busy ? "PictureBusyTryAgain" : fitted.tooLarge ? "PictureTooLargeToShow" : "FileIsNoExists"));
    return;
  }
  m_PreViewImage->setPixmap(QPixmap::fromImage(picture));
  ShowLoaded(true);
}
