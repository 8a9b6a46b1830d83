#include "PictureHeader.h"

#include "PictureHeaderSource.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// A PNM's header text (its comments included) is read at most this far.
constexpr uint64_t kMostPnmHeaderBytes = 1024 * 1024;
constexpr uint64_t kMiB = 1024 * 1024;

using Source = PictureHeaderSource;

PictureHeader Start(PictureFormat format) {
  PictureHeader header;
  header.format = format;
  header.state = PictureHeaderState::cut;
  return header;
}

PictureHeader Sized(PictureHeader header, uint64_t width, uint64_t height, uint64_t headerBytes) {
  header.headerBytes = headerBytes;
  if (width == 0 || height == 0 || width > UINT32_MAX || height > UINT32_MAX) {
    header.state = PictureHeaderState::damaged;
    return header;
  }
  header.state = PictureHeaderState::found;
  header.width = static_cast<uint32_t>(width);
  header.height = static_cast<uint32_t>(height);
  return header;
}

// The bytes end before the header: what was looked at is all there is to send.
PictureHeader CutAt(PictureHeader header, uint64_t headerBytes) {
  header.state = PictureHeaderState::cut;
  header.headerBytes = headerBytes;
  return header;
}

// "P1" to "P6", then width and height as decimal text, with comments and white space between,
// read on a piece at a time within a bound.
PictureHeader ReadPnm(const Source& source) {
  PictureHeader header = Start(PictureFormat::pnm);
  uint8_t text[4096];
  uint64_t begun = 0, held = 0;
  const auto at = [&](uint64_t offset) -> int {
    if (offset >= begun + held) {
      if (offset >= kMostPnmHeaderBytes) return -2;
      begun = offset;
      held = source.Some(offset, text, sizeof text);
      if (held == 0) return -1;
    }
    return text[offset - begun];
  };
  uint64_t offset = 2;
  uint64_t numbers[2] = {};
  for (uint64_t& number : numbers) {
    int c = at(offset);
    while (c == '#' || (c >= 0 && std::strchr(" \t\r\n\v\f", c) != nullptr)) {
      if (c == '#')
        while ((c = at(offset)) >= 0 && c != '\n') ++offset;
      else
        ++offset;
      c = at(offset);
    }
    const uint64_t digits = offset;
    while (c >= '0' && c <= '9' && number <= UINT32_MAX) {
      number = number * 10 + static_cast<uint64_t>(c - '0');
      c = at(++offset);
    }
    if (offset == digits) {
      if (c == -2) {
        header.state = PictureHeaderState::unreached;
        return header;
      }
      if (c == -1) return CutAt(header, offset);
      header.state = PictureHeaderState::damaged;
      return header;
    }
  }
  return Sized(header, numbers[0], numbers[1], offset);
}

}  // namespace

namespace {

PictureHeader ReadPictureHeaderOf(const Source& source) {
  uint8_t start[12] = {};
  const uint64_t got = source.Some(0, start, sizeof start);
  if (got >= 2 && start[0] == 0xFF && start[1] == 0xD8) return ReadJpegHeader(source);
  if (got >= 8 && std::memcmp(start, "\x89PNG\r\n\x1A\n", 8) == 0) return ReadPngHeader(source);
  if (got >= 2 && start[0] == 'B' && start[1] == 'M') return ReadBmpHeader(source);
  if (got >= 6 && (std::memcmp(start, "GIF87a", 6) == 0 || std::memcmp(start, "GIF89a", 6) == 0))
    return ReadGifHeader(source);
  if (got >= 8 && ((std::memcmp(start, "II", 2) == 0 && (start[2] == 42 || start[2] == 43) && start[3] == 0) ||
                   (std::memcmp(start, "MM", 2) == 0 && start[2] == 0 && (start[3] == 42 || start[3] == 43))))
    return ReadTiffHeader(source);
  if (got >= 12 && std::memcmp(start, "RIFF", 4) == 0 && std::memcmp(start + 8, "WEBP", 4) == 0)
    return ReadWebpHeader(source);
  if (got >= 3 && start[0] == 'P' && start[1] >= '1' && start[1] <= '6' && std::strchr(" \t\r\n#", start[2]) != nullptr)
    return ReadPnm(source);
  return {};
}

}  // namespace

PictureHeader ReadPictureHeader(const PictureByteReader& read, uint64_t size, uint64_t reach) {
  const Source source{read, size, std::min(reach, size)};
  PictureHeader header = ReadPictureHeaderOf(source);
  // Nothing past the reach was read: what is sent of a picture not drawn ends there.
  header.headerBytes = std::min({std::max(header.headerBytes, source.furthest), size, source.reach});
  // What lies past the reach is not known: it may be the header.
  if (header.state == PictureHeaderState::cut && source.pastReach) header.state = PictureHeaderState::unreached;
  return header;
}

PictureHeader ReadPictureHeader(const PictureByteReader& read, uint64_t size) {
  return ReadPictureHeader(read, size, size);
}

PictureHeader ReadPictureHeader(const uint8_t* bytes, uint64_t size) {
  return ReadPictureHeader(
      [bytes, size](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
        if (offset >= size) return 0;
        const uint64_t count = std::min(length, size - offset);
        std::memcpy(into, bytes + offset, count);
        return count;
      },
      size);
}

namespace {

// Sides from a header may be as large as 32 bits hold: the counts saturate rather than wrap to a
// small cost.
constexpr uint64_t kMostBytes = std::numeric_limits<uint64_t>::max();
uint64_t Times(uint64_t a, uint64_t b) { return a != 0 && b > kMostBytes / a ? kMostBytes : a * b; }
uint64_t Plus(uint64_t a, uint64_t b) { return b > kMostBytes - a ? kMostBytes : a + b; }

uint64_t WholeBytes(uint64_t width, uint64_t height, uint64_t perPixel) {
  return Times(Times(width, height), perPixel);
}

// What a decode in rows holds besides the picture shown: a few rows of 16-bit RGBA, and a band of
// at most 16 MiB (a TIFF's strips).
// The most pixels any decode reads, in rows or whole: what bounds its time. As many as a whole
// decode at four bytes a pixel holds within the bound.
constexpr uint64_t kMostDecodedPixels = kPictureDecodeMiB * kMiB / 4;

uint64_t RowBytes(const PictureHeader& header) { return Plus(WholeBytes(header.width, 8, 8), 16 * kMiB); }

// The pixels the decoder reads: a JPEG's at an eighth of its sides at the least, others' all.
uint64_t DecodedPixels(const PictureHeader& header) {
  if (header.format == PictureFormat::jpeg) return Times(DivUp(header.width, 8), DivUp(header.height, 8));
  return Times(header.width, header.height);
}

}  // namespace

uint64_t LeastPictureDecodeBytes(const PictureHeader& header) {
  if (header.state == PictureHeaderState::unknown) return 0;
  if (header.state != PictureHeaderState::found) return kMostBytes;
  // Every decode's time is bounded with its pixels, whatever its memory.
  if (DecodedPixels(header) > kMostDecodedPixels) return kMostBytes;
  if (header.format == PictureFormat::jpeg)
    return Plus(WholeBytes(DivUp(header.width, 8), DivUp(header.height, 8), 4),
                header.wholeCoefficients ? header.coefficientBytes : 0);
  if (header.rows) return RowBytes(header);
  return WholeBytes(header.width, header.height, header.pixelBytes);
}

uint64_t PictureDecodeBytes(const PictureHeader& header, uint32_t shownWidth, uint32_t shownHeight) {
  if (DecodedPixels(header) > kMostDecodedPixels) return kMostBytes;
  const bool scaled = shownWidth > 0 && shownHeight > 0 && (shownWidth < header.width || shownHeight < header.height);
  const uint64_t shown = scaled ? WholeBytes(shownWidth, shownHeight, 4) : WholeBytes(header.width, header.height, 4);
  switch (header.format) {
    case PictureFormat::jpeg: {
      // The reader picks the smallest eighth, quarter or half that still covers the shown size.
      uint64_t scale = 1;
      if (scaled) {
        const uint64_t room = std::min(header.width / std::max<uint32_t>(shownWidth, 1),
                                       header.height / std::max<uint32_t>(shownHeight, 1));
        scale = room >= 8 ? 8 : room >= 4 ? 4 : room >= 2 ? 2 : 1;
      }
      return Plus(Plus(WholeBytes(DivUp(header.width, scale), DivUp(header.height, scale), 4), shown),
                  header.wholeCoefficients ? header.coefficientBytes : 0);
    }
    default:
      if (header.rows) return Plus(shown, RowBytes(header));
      return Plus(WholeBytes(header.width, header.height, header.pixelBytes), shown);
  }
}

bool PictureTooLargeToShow(const PictureHeader& header) {
  return header.state == PictureHeaderState::unreached ||
         (header.state == PictureHeaderState::found && LeastPictureDecodeBytes(header) > kPictureDecodeMiB * kMiB);
}

PictureVerdict JudgePicture(const PictureHeader& header, bool part) {
  switch (header.state) {
    case PictureHeaderState::unknown:
      return PictureVerdict::unjudged;
    case PictureHeaderState::damaged:
      return PictureVerdict::notPicture;
    case PictureHeaderState::cut:
      // The start of a larger file is what was sent of one not drawn: judged at its worst.
      return part ? PictureVerdict::tooLarge : PictureVerdict::notPicture;
    default:
      return PictureTooLargeToShow(header) ? PictureVerdict::tooLarge : PictureVerdict::draw;
  }
}
