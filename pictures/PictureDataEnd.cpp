#include "PictureDataEnd.h"

#include "TiffClient.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint64_t kNone = UINT64_MAX;
// Markers or chunks walked at most: each moves on at least a few bytes, this bounds the steps
// where the bytes would not.
constexpr uint64_t kMostSteps = uint64_t{1} << 22;
// A TIFF's strips or tiles looked at at most.
constexpr uint64_t kMostStriles = uint64_t{1} << 22;

// The bytes read on in pieces, the last piece kept: a walk's many small looks become few reads.
// A piece ends at a block's end: the walk asks for no block it has not come to.
class Walk {
 public:
  explicit Walk(PictureSource& source) : source_(source), size_(source.Size()) {}
  uint64_t Size() const { return size_; }
  // The byte at `at`, or -1 past the bytes (or a read that failed).
  int At(uint64_t at) {
    if (!Hold(at)) return -1;
    return piece_[at - begun_];
  }
  // The offset of the first `byte` at or after `from`; kNone when the bytes end first.
  uint64_t Find(uint64_t from, uint8_t byte) {
    while (Hold(from)) {
      const uint8_t* start = piece_.data() + (from - begun_);
      const size_t left = static_cast<size_t>(held_ - (from - begun_));
      if (const void* found = std::memchr(start, byte, left))
        return from + static_cast<uint64_t>(static_cast<const uint8_t*>(found) - start);
      from += left;
    }
    return kNone;
  }

 private:
  bool Hold(uint64_t at) {
    if (at >= begun_ && at - begun_ < held_) return true;
    if (at >= size_) return false;
    begun_ = at;
    const uint64_t end = std::min(size_, (at / kPieceBytes + 1) * kPieceBytes);
    held_ = source_.ReadAt(at, piece_.data(), static_cast<size_t>(end - at));
    return held_ > 0;
  }

  static constexpr uint64_t kPieceBytes = 64 * 1024;

  PictureSource& source_;
  uint64_t size_;
  std::vector<uint8_t> piece_ = std::vector<uint8_t>(kPieceBytes);
  uint64_t begun_ = 0;
  uint64_t held_ = 0;
};

uint64_t Plus(uint64_t a, uint64_t b) { return b > kNone - a ? kNone : a + b; }

std::optional<uint64_t> Within(uint64_t end, uint64_t size) {
  if (end == kNone || end > size) return std::nullopt;
  return end;
}

bool Standalone(int marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8); }

// Markers from the start of image; a scan's entropy-coded bytes run to the next 0xFF that is
// neither a stuffed zero nor a restart. The end of image after them is the picture's end.
std::optional<uint64_t> JpegEnd(Walk& walk) {
  // Bytes that end in an end of image are the picture's own (a file found whole): its scans are
  // not read twice, once here and once as they are sent.
  const uint64_t size = walk.Size();
  if (size >= 4 && walk.At(size - 2) == 0xFF && walk.At(size - 1) == 0xD9) return size;
  uint64_t at = 2;
  for (uint64_t step = 0; step < kMostSteps; ++step) {
    // Stray bytes before a marker are passed over, as the decoder passes them.
    at = walk.Find(at, 0xFF);
    if (at == kNone) return std::nullopt;
    int marker = 0xFF;
    while (marker == 0xFF) marker = walk.At(++at);
    if (marker < 0) return std::nullopt;
    ++at;
    if (marker == 0xD9) return at;
    if (marker == 0x00 || Standalone(marker)) continue;
    const int high = walk.At(at), low = walk.At(at + 1);
    if (high < 0 || low < 0) return std::nullopt;
    const uint64_t length = static_cast<uint64_t>(high << 8 | low);
    if (length < 2) return std::nullopt;
    at += length;
    if (marker != 0xDA) continue;
    // The scan's data: up to the first marker that is not a restart. Each look moves on two
    // bytes at least: the bytes bound it.
    for (;;) {
      at = walk.Find(at, 0xFF);
      if (at == kNone) return std::nullopt;
      uint64_t next = at + 1;
      int byte = walk.At(next);
      while (byte == 0xFF) byte = walk.At(++next);
      if (byte < 0) return std::nullopt;
      if (byte != 0x00 && !(byte >= 0xD0 && byte <= 0xD7)) {
        at = next - 1;
        break;
      }
      at = next + 1;
    }
  }
  return std::nullopt;
}

uint64_t Big32(const uint8_t* at) {
  return uint64_t{at[0]} << 24 | uint64_t{at[1]} << 16 | uint64_t{at[2]} << 8 | uint64_t{at[3]};
}

// Chunks of a length, a type, their data and a CRC, from the signature to IEND's CRC.
std::optional<uint64_t> PngEnd(PictureSource& source) {
  // Bytes that end in an IEND chunk are the picture's own (a file found whole): its chunks are not
  // walked, which for a picture of small chunks would read every block of it before it is sent.
  static constexpr uint8_t kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  const uint64_t size = source.Size();
  uint8_t tail[sizeof kIend];
  if (size >= 8 + sizeof kIend && source.ReadAll(size - sizeof kIend, tail, sizeof tail) &&
      std::memcmp(tail, kIend, sizeof kIend) == 0)
    return size;
  uint64_t at = 8;
  for (uint64_t step = 0; step < kMostSteps; ++step) {
    uint8_t chunk[8];
    if (!source.ReadAll(at, chunk, sizeof chunk)) return std::nullopt;
    const uint64_t length = Big32(chunk);
    // The format's own bound on a chunk.
    if (length > 0x7FFFFFFF) return std::nullopt;
    at += 12 + length;
    if (std::memcmp(chunk + 4, "IEND", 4) == 0) return Within(at, source.Size());
  }
  return std::nullopt;
}

// Sub-blocks of a length byte and that many bytes, up to one of length 0.
uint64_t PastSubBlocks(Walk& walk, uint64_t at) {
  for (;;) {
    const int length = walk.At(at);
    if (length < 0) return kNone;
    at += 1 + static_cast<uint64_t>(length);
    if (length == 0) return at;
  }
}

uint64_t PastColourTable(uint64_t at, int flags) { return flags & 0x80 ? at + (uint64_t{3} << ((flags & 7) + 1)) : at; }

// The screen, its colours, then extensions and frames up to the trailer.
std::optional<uint64_t> GifEnd(Walk& walk) {
  const int screenFlags = walk.At(10);
  if (screenFlags < 0) return std::nullopt;
  uint64_t at = PastColourTable(13, screenFlags);
  for (uint64_t step = 0; step < kMostSteps; ++step) {
    switch (walk.At(at)) {
      case 0x3B:
        return at + 1;
      case 0x21:
        at = PastSubBlocks(walk, at + 2);
        break;
      case 0x2C: {
        const int flags = walk.At(at + 9);
        if (flags < 0) return std::nullopt;
        // The frame's colours, its code size, then its data.
        at = PastSubBlocks(walk, PastColourTable(at + 10, flags) + 1);
        break;
      }
      default:
        return std::nullopt;
    }
    if (at == kNone) return std::nullopt;
  }
  return std::nullopt;
}

bool Space(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Past white space and comments to the next character; -1 at the end.
int NextToken(Walk& walk, uint64_t& at) {
  for (;;) {
    const int c = walk.At(at);
    if (c == '#') {
      at = walk.Find(at, '\n');
      if (at == kNone) return -1;
    } else if (!Space(c)) {
      return c;
    }
    ++at;
  }
}

// A decimal number at `at`, moving past it; kNone when there is none.
uint64_t Number(Walk& walk, uint64_t& at) {
  if (NextToken(walk, at) < '0' || walk.At(at) > '9') return kNone;
  uint64_t value = 0;
  for (int c = walk.At(at); c >= '0' && c <= '9'; c = walk.At(++at))
    value = std::min(value * 10 + (c - '0'), kNone / 16);
  return value;
}

// A header of text, then rows: of bytes after one white space, or of numbers as text.
std::optional<uint64_t> PnmEnd(Walk& walk) {
  const int kind = walk.At(1) - '0';
  uint64_t at = 2;
  const bool bits = kind == 1 || kind == 4;
  const uint64_t width = Number(walk, at), height = Number(walk, at);
  const uint64_t most = bits ? 1 : Number(walk, at);
  if (width > UINT32_MAX || height > UINT32_MAX || most == kNone || most == 0) return std::nullopt;
  const uint64_t channels = kind == 3 || kind == 6 ? 3 : 1;
  const uint64_t samples = std::min(width * height, kNone / 8) * channels;
  if (kind >= 4) {
    const uint64_t rowBytes = kind == 4 ? (width + 7) / 8 : width * channels * (most > 255 ? 2 : 1);
    if (rowBytes != 0 && height > (kNone - at) / rowBytes) return std::nullopt;
    return Within(at + 1 + rowBytes * height, walk.Size());
  }
  // Numbers as text, each of one digit at least: a walk no longer than the bytes. A PBM's digits
  // may stand without space between them.
  uint64_t end = at;
  for (uint64_t sample = 0; sample < samples; ++sample) {
    const int c = NextToken(walk, at);
    if (c < '0' || c > '9') return std::nullopt;
    if (bits) {
      end = ++at;
      continue;
    }
    while (walk.At(at) >= '0' && walk.At(at) <= '9') ++at;
    end = at;
  }
  return end;
}

// The directory (and the data of the tags the decoder uses) as libtiff reads it on opening, then
// every strip or tile of the first picture. The directory counts whole, as the file holds it: the
// one libtiff is shown ends short of it by the entries left out, and a directory that comes last
// would be cut.
std::optional<uint64_t> TiffEnd(PictureSource& source) {
  TiffClientSource reading(source, UsedTiffDirectory(source));
  const uint64_t directoryEnd = reading.overlay.directoryEnd;
  const std::unique_ptr<TIFF, TiffCloser> tiff(OpenTiffClient(reading, "rmO", kLargestTiffTable));
  if (!tiff) return std::nullopt;
  const uint64_t striles = TIFFIsTiled(tiff.get()) ? TIFFNumberOfTiles(tiff.get()) : TIFFNumberOfStrips(tiff.get());
  if (striles == 0 || striles > kMostStriles) return std::nullopt;
  uint64_t end = 0;
  for (uint32_t k = 0; k < striles; ++k) {
    int failed = 0;
    const uint64_t bytes = TIFFGetStrileByteCountWithErr(tiff.get(), k, &failed);
    if (failed) return std::nullopt;
    if (bytes == 0) continue;
    const uint64_t offset = TIFFGetStrileOffsetWithErr(tiff.get(), k, &failed);
    if (failed) return std::nullopt;
    end = std::max(end, Plus(offset, bytes));
  }
  return Within(std::max({end, reading.furthest, directoryEnd}), source.Size());
}

}  // namespace

std::optional<uint64_t> PictureDataEnd(PictureSource& source, const PictureHeader& header) {
  if (header.state != PictureHeaderState::found) return std::nullopt;
  Walk walk(source);
  switch (header.format) {
    case PictureFormat::jpeg:
      return JpegEnd(walk);
    case PictureFormat::png:
      return PngEnd(source);
    case PictureFormat::gif:
      return GifEnd(walk);
    case PictureFormat::pnm:
      return PnmEnd(walk);
    case PictureFormat::tiff:
      return TiffEnd(source);
    default:
      return std::nullopt;
  }
}

bool DataEndReadsEveryByte(PictureFormat format) {
  return format == PictureFormat::jpeg || format == PictureFormat::gif || format == PictureFormat::pnm;
}

uint64_t MostPictureBytes(const PictureHeader& header) {
  if (header.state != PictureHeaderState::found) return kNone;
  const uint64_t pixels = uint64_t{header.width} * header.height;
  const auto times = [](uint64_t a, uint64_t b) { return b != 0 && a > kNone / b ? kNone : a * b; };
  switch (header.format) {
    case PictureFormat::jpeg:
      // A coefficient's code and its extra bits take at most about three bytes, every 0xFF
      // stuffed doubles them, and a progressive frame's refinements add a bit a pass: eight times
      // the coefficients' own bytes (three of two bytes a pixel where the header did not tell).
      return times(header.coefficientBytes != 0 ? header.coefficientBytes : times(pixels, 6), 8);
    case PictureFormat::png:
      // Rows of four samples of up to 16 bits and a filter byte each pass, deflated, which
      // stores what it cannot shrink for a few bytes a block; chunks of any length: twice that.
      return times(Plus(times(header.width, 8), 8), times(header.height, 2));
    case PictureFormat::gif:
      // Its first frame, the one drawn: codes of at most 12 bits a pixel, in blocks of 255.
      return Plus(times(pixels, 2), 1024);
    case PictureFormat::pnm:
      // Numbers as text, a sample at most five digits and a space, three samples a pixel.
      return times(pixels, 3 * 8);
    default:
      return kNone;
  }
}
