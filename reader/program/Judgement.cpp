#include "Judgement.h"

#include "BmpHead.h"

#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr char kPdfMagic[] = "%PDF-";
constexpr size_t kPdfMagicSize = sizeof kPdfMagic - 1;
// Where a BITMAPINFOHEADER keeps the size of compressed pixels.
constexpr uint64_t kBmpImageSizeAt = 14 + 20;

bool UncompressedBmp(uint32_t compression) {
  // RGB, bit fields and alpha bit fields are rows as they lie; the others are compressed.
  return compression == 0 || compression == 3 || compression == 6;
}

// Where a BMP's pixels end as its headers say: after its rows, or where the image-size field says
// for compressed pixels (the file-size field's claim is never taken). nullopt when they do not
// say (a compressed BMP of no image size).
std::optional<uint64_t> BmpClaimedDataEnd(PictureSource& source) {
  BmpHead bmp;
  const BmpHeadRead read = ReadBmpHead(source, bmp);
  if (read == BmpHeadRead::cut || read == BmpHeadRead::refused) return std::nullopt;
  if (UncompressedBmp(bmp.compression)) {
    // Sides of up to 31 bits and 32 bits a pixel: the rows' bytes fit 64 bits only just; the sum saturates.
    const uint64_t rowBytes = (bmp.width * bmp.bits + 31) / 32 * 4;
    if (rowBytes != 0 && bmp.height > (UINT64_MAX - bmp.pixelsAt) / rowBytes) return UINT64_MAX;
    return bmp.pixelsAt + rowBytes * bmp.height;
  }
  uint8_t field[4];
  if (bmp.infoBytes < 40 || !source.ReadAll(kBmpImageSizeAt, field, sizeof field)) return std::nullopt;
  const uint64_t imageBytes = BmpLe(field, sizeof field);
  if (imageBytes == 0) return std::nullopt;
  return bmp.pixelsAt + imageBytes;
}

}  // namespace

Judgement JudgePictureBytes(PictureSource& source, const ParentBytes& bytes, const PictureReaderRequest& request) {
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
  // The header is read wherever it lies (a TIFF's directory after all its pixels): what bounds the
  // judgement is the total it reads, which the parent keeps.
  judged.header = ReadPictureHeader(read, request.size, request.size);
  // What is sent of a picture not drawn stays within what a judgement reads.
  judged.headerBytes = std::min(judged.header.headerBytes, request.limits.mostReadBytes);
  // A header whose reads the total cut may lie further (a GIF's frame after a long comment), or
  // be one that makes its reader read far more than it says (a TIFF's tags).
  if (bytes.CutByTotal()) {
    judged.verdict = PictureVerdict::tooLarge;
    return judged;
  }
  const bool part = request.fileBytes > request.size;
  judged.verdict = JudgePicture(judged.header, part);
  if (judged.verdict == PictureVerdict::draw && judged.header.format == PictureFormat::bmp) {
    const std::optional<uint64_t> end = BmpClaimedDataEnd(source);
    // Pixels that end past the whole file are a picture cut short: drawn, its missing rows would
    // be made up.
    if (end && !part && *end > request.size) {
      judged.verdict = PictureVerdict::notPicture;
      return judged;
    }
    if (end) judged.dataEnd = std::min(*end, file);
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
