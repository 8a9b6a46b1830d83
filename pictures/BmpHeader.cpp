// A BMP's header read by its decoder's own header reading, through reads at offsets.
#include "BmpHead.h"
#include "PictureHeaderSource.h"

PictureHeader ReadBmpHeader(const PictureHeaderSource& source) {
  PictureHeader header;
  header.format = PictureFormat::bmp;
  PictureHeaderBytes bytes(source);
  BmpHead bmp;
  const BmpHeadRead read = ReadBmpHead(bytes, bmp);
  if (read == BmpHeadRead::cut || read == BmpHeadRead::refused) {
    header.state = read == BmpHeadRead::cut ? PictureHeaderState::cut : PictureHeaderState::damaged;
    return header;
  }
  // Sides past the pixel bound are judged too large from these, not refused.
  header.state = PictureHeaderState::found;
  header.width = static_cast<uint32_t>(bmp.width);
  header.height = static_cast<uint32_t>(bmp.height);
  header.rows = read == BmpHeadRead::inRows;
  return header;
}
