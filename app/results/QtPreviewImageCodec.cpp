#include "QtPreviewImageCodec.h"

#include "PreviewPicture.h"

PreviewImageCodec QtPreviewImageCodec() {
  PreviewImageCodec codec;
  // Judged by the header alone: the window that shows the picture decodes it, once, at its size.
  // A PDF is passed on as it is: the picture window draws its first page on the main thread (or
  // says it cannot). This check runs on a connection's reply thread, where Qt's PDF document
  // leaves what it loads unfreed.
  codec.isImage = [](const PreviewBytes& data) { return LooksLikePicture(data); };
  return codec;
}

void InstallQtPreviewImageCodec() {
  InstallPictureDecodeLimit();
  CurrentPreviewImageCodec() = QtPreviewImageCodec();
}
