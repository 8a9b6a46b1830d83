#include "LeanDecode.h"

#include "BmpPixels.h"
#include "FittedDecoders.h"
#include "JpegOrientation.h"
#include "PnmRows.h"

#include <optional>
#include <utility>
#include <vector>

namespace {

using namespace NSImageExpansion;
using Outcome = LeanFitted::Outcome;

LeanFitted Drawn(NSBitmapImage picture) { return {Outcome::drawn, std::move(picture)}; }
LeanFitted ForQtReader() { return {Outcome::forQtReader, {}}; }

FitRoom RoomOf(uint32_t roomWidth, uint32_t roomHeight) {
  return {roomWidth != 0 ? roomWidth : UINT32_MAX, roomHeight != 0 ? roomHeight : UINT32_MAX, kMaxFittedPixels};
}

// Scaled as it is stored, into the room as the stored picture would fill it.
FitRoom StoredRoom(FitRoom room, int orientation) {
  if (TurnsQuarter(orientation)) std::swap(room.width, room.height);
  return room;
}

LeanFitted Jpeg(PictureSource& source, const FitRoom& room) {
  const int orientation = JpegOrientation(source);
  NSBitmapImage stored;
  if (!DecodeJpegToFit(source, StoredRoom(room, orientation), stored)) return ForQtReader();
  return Drawn(Upright(std::move(stored), orientation));
}

LeanFitted Bmp(PictureSource& source, const Judgement& judged, const FitRoom& room) {
  NSBitmapImage picture;
  if (judged.header.rows) {
    // A BMP our rows read and refuse is damaged or cut: Qt's reader would make up what is missing.
    if (!DecodeBmpToFit(source, room, picture)) return {};
    return Drawn(std::move(picture));
  }
  return BmpRunsComplete(source) ? ForQtReader() : LeanFitted{};
}

// A GIF or a WebP: decoded whole from its own bytes, then scaled.
LeanFitted Whole(PictureSource& source, const FitRoom& room) {
  std::vector<uint8_t> data(static_cast<size_t>(source.Size()));
  if (!source.ReadAll(0, data.data(), data.size())) return ForQtReader();
  std::optional<NSBitmapImage> picture = DecodeImageToFit(data, room);
  if (!picture) return ForQtReader();
  return Drawn(std::move(*picture));
}

LeanFitted InRows(bool (*decode)(PictureSource&, const FitRoom&, NSBitmapImage&), PictureSource& source,
                  const FitRoom& room) {
  NSBitmapImage picture;
  if (!decode(source, room, picture)) return ForQtReader();
  return Drawn(std::move(picture));
}

}  // namespace

LeanFitted DecodeOursToFit(PictureSource& source, const Judgement& judged, uint32_t roomWidth, uint32_t roomHeight) {
  const FitRoom room = RoomOf(roomWidth, roomHeight);
  switch (judged.header.format) {
    case PictureFormat::jpeg:
      return Jpeg(source, room);
    case PictureFormat::png:
      return InRows(DecodePngToFit, source, room);
    case PictureFormat::bmp:
      return Bmp(source, judged, room);
    case PictureFormat::tiff:
      return InRows(DecodeTiffToFit, source, room);
    case PictureFormat::pnm:
      return InRows(DecodePnmToFit, source, room);
    case PictureFormat::gif:
    case PictureFormat::webp:
      return Whole(source, room);
    default:
      return ForQtReader();
  }
}

uint64_t LeastOwnDecodeBytes(PictureSource& source, const Judgement& judged, uint32_t roomWidth,
                             uint32_t roomHeight) {
  const PictureHeader& header = judged.header;
  if (header.format == PictureFormat::gif) {
    // The logical screen's sides after the six bytes of the signature, as both decoders read them.
    uint8_t screen[4];
    if (!source.ReadAll(6, screen, sizeof screen)) return 0;
    const uint64_t width = screen[0] | uint64_t{screen[1]} << 8;
    const uint64_t height = screen[2] | uint64_t{screen[3]} << 8;
    return width * height * 4;
  }
  // One of several scans keeps its whole coefficients, in libjpeg under either reader, unless it
  // is read at an eighth, where a progressive one may be read from its DC coefficients alone.
  if (header.format == PictureFormat::jpeg && header.wholeCoefficients) {
    const FitRoom room = StoredRoom(RoomOf(roomWidth, roomHeight), JpegOrientation(source));
    return JpegReadScale(header.width, header.height, room) < 8 ? header.coefficientBytes : 0;
  }
  return 0;
}
