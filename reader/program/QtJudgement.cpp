// The Qt reader's judgement of a format none of our header readers reads.

#include "DeclaredEnd.h"
#include "Judgement.h"
#include "SourceDevice.h"

#include <QImageReader>

#include <algorithm>

void JudgeByOtherReaders(PictureSource& source, Judgement& judged) {
  // A picture only when one of Qt's readers takes it. A format none reads (PSD, HEIC...) is no
  // picture here, nor in either program.
  SourceDevice device(source);
  QImageReader reader(&device);
  reader.setDecideFormatFromContent(true);
  judged.qtFormat = reader.format().toStdString();
  judged.verdict = !judged.qtFormat.empty() && reader.canRead() ? PictureVerdict::draw : PictureVerdict::notPicture;
  judged.headerBytes = device.Furthest();
  // An Apple icon says its own length, and Qt's reader takes what follows it (a record carved
  // past it) for more of its entries: its decodes read it cut there.
  if (judged.qtFormat == "icns") {
    const uint64_t declared = DeclaredDataEnd(source, judged.qtFormat, 0);
    if (declared != 0) judged.dataEnd = std::min(judged.dataEnd, declared);
  }
}
