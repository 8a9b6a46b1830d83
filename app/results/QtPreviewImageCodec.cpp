#include "QtPreviewImageCodec.h"

#include "PreviewPicture.h"

PreviewImageCodec QtPreviewImageCodec() {
  PreviewImageCodec codec;
  // Told by the first bytes alone: the reader of the tile or the window that shows the picture
  // judges and decodes it, once, at its size; a PDF's first page too.
  codec.isImage = [](const PreviewBytes& data) { return LooksLikePicture(data); };
  return codec;
}

void InstallQtPreviewImageCodec() { CurrentPreviewImageCodec() = QtPreviewImageCodec(); }
