#include "Judgement.h"

#include "BmpHead.h"

#include <QImageReader>

#include <algorithm>
#include <cstring>

namespace {

constexpr char kPdfMagic[] = "%PDF-";
constexpr size_t kPdfMagicSize = sizeof kPdfMagic - 1;
// Where a BITMAPINFOHEADER keeps the size of compressed pixels.
constexpr uint64_t kBmpImageSizeAt = 14 + 20;

bool UncompressedBmp(uint32_t compression) {
  // RGB, bit fields and alpha bit fields are rows as they lie; the others are compressed.
  return compression == 0 || compression == 3 || compression == 6;
}

// A BMP's pixels end after its rows, or where the image-size field says for compressed pixels;
// the file-size field's claim is never taken. The file's end when that cannot be told.
uint64_t BmpDataEnd(PictureSource& source, uint64_t file) {
  BmpHead bmp;
  const BmpHeadRead read = ReadBmpHead(source, bmp);
  if (read == BmpHeadRead::cut || read == BmpHeadRead::refused || bmp.pixelsAt >= file) return file;
  if (UncompressedBmp(bmp.compression)) {
    const uint64_t rowBytes = (bmp.width * bmp.bits + 31) / 32 * 4;
    if (bmp.height != 0 && rowBytes > (file - bmp.pixelsAt) / bmp.height) return file;
    return bmp.pixelsAt + rowBytes * bmp.height;
  }
  uint8_t field[4];
  if (bmp.infoBytes < 40 || !source.ReadAll(kBmpImageSizeAt, field, sizeof field)) return file;
  const uint64_t imageBytes = BmpLe(field, sizeof field);
  if (imageBytes == 0 || imageBytes > file - bmp.pixelsAt) return file;
  return bmp.pixelsAt + imageBytes;
}

}  // namespace

Judgement JudgePictureBytes(PictureSource& source, const PictureReaderRequest& request) {
  Judgement judged;
  const uint64_t file = std::max(request.size, request.fileBytes);
  judged.dataEnd = file;
  uint8_t start[kPdfMagicSize];
  if (source.ReadAll(0, start, sizeof start) && std::memcmp(start, kPdfMagic, kPdfMagicSize) == 0) {
    judged.pdf = true;
    judged.verdict = PictureVerdict::draw;
    judged.headerBytes = kPdfMagicSize;
    return judged;
  }
  const PictureByteReader read = [&source](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
    return source.ReadAt(offset, into, static_cast<size_t>(std::min<uint64_t>(length, SIZE_MAX)));
  };
  judged.header = ReadPictureHeader(read, request.size, request.limits.mostReadBytes);
  judged.headerBytes = judged.header.headerBytes;
  judged.verdict = JudgePicture(judged.header, request.fileBytes > request.size);
  if (judged.verdict == PictureVerdict::draw && judged.header.format == PictureFormat::bmp) {
    judged.dataEnd = BmpDataEnd(source, file);
  }
  if (judged.verdict != PictureVerdict::unjudged) return judged;
  // No header reader of ours: a picture only when one of Qt's readers takes it. A format none
  // reads (PSD, HEIC...) is no picture here, nor in either program.
  SourceDevice device(source);
  QImageReader reader(&device);
  reader.setDecideFormatFromContent(true);
  judged.qtFormat = reader.format();
  judged.verdict = !judged.qtFormat.isEmpty() && reader.canRead() ? PictureVerdict::draw : PictureVerdict::notPicture;
  judged.headerBytes = device.Furthest();
  return judged;
}
