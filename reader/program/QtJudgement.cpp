// The Qt reader's judgement of a format none of our header readers reads.

#include "Judgement.h"
#include "SourceDevice.h"

#include <QImageReader>

void JudgeByOtherReaders(PictureSource& source, Judgement& judged) {
  // A picture only when one of Qt's readers takes it. A format none reads (PSD, HEIC...) is no
  // picture here, nor in either program.
  SourceDevice device(source);
  QImageReader reader(&device);
  reader.setDecideFormatFromContent(true);
  judged.qtFormat = reader.format().toStdString();
  judged.verdict = !judged.qtFormat.empty() && reader.canRead() ? PictureVerdict::draw : PictureVerdict::notPicture;
  judged.headerBytes = device.Furthest();
}
