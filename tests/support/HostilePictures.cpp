#include "HostilePictures.h"

#include "BmpForms.h"
#include "HostileMakers.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint32_t kDrawnRgba = 0xC86432FF;

// Each run of the cut BMPs' pixels is 255 pixels of one colour; plain pixels are a pattern.
const std::vector<uint8_t> kPattern = {0x5A, 0xC3, 0x3C, 0xA5};
const std::vector<uint8_t> kRunsOf8 = {0xFF, 0x01};
const std::vector<uint8_t> kRunsOf4 = {0xFF, 0x12};

template <uint16_t bits, uint32_t compression>
std::vector<uint8_t> Bmp4KiB() {
  return BmpCutAt(5200, 5200, bits, compression,
                  compression == 1   ? kRunsOf8
                  : compression == 2 ? kRunsOf4
                                     : kPattern,
                  4 * kKiB);
}

// A valid 10 x 10 picture of one colour in a BMP of `form`.
std::vector<uint8_t> ValidBmp(const BmpForm& form) {
  QImage picture(10, 10, QImage::Format_ARGB32);
  picture.fill(QColor(kDrawnRgba >> 24, (kDrawnRgba >> 16) & 0xFF, (kDrawnRgba >> 8) & 0xFF, kDrawnRgba & 0xFF));
  return BmpOf(picture, form);
}

constexpr uint32_t kRed = 0x00FF0000, kGreen = 0x0000FF00, kBlue = 0x000000FF, kAlpha = 0xFF000000;

using E = HostileEnd;

std::vector<HostilePicture> MakeTable() {
  return {
      // libtiff would read every tag's data as it opens the directory: the decoder uses none of
      // these, which are neither read nor part of the picture's data (its directory, its pixel).
      {"tiff_50_tags_of_one_16mib_blob", [] { return TiffOfBlobTags(50, 16 * kMiB); }, 0, E::draw, 1, 1, 0x000000FF,
       723},
      {"tiff_1000_tags_of_one_16mib_blob", [] { return TiffOfBlobTags(1000, 16 * kMiB); }, 0, E::draw, 1, 1, 0x000000FF,
       12123},
      // Pixels cut far short of their header: no row decode, and a whole decode of 100 MiB each.
      {"bmp_4kib_cut_1bit", Bmp4KiB<1, 0>, 0, E::notDrawn, 5200, 5200},
      {"bmp_4kib_cut_4bit", Bmp4KiB<4, 0>, 0, E::notDrawn, 5200, 5200},
      {"bmp_4kib_cut_8bit", Bmp4KiB<8, 0>, 0, E::notDrawn, 5200, 5200},
      {"bmp_4kib_cut_16bit", Bmp4KiB<16, 0>, 0, E::notDrawn, 5200, 5200},
      {"bmp_4kib_cut_24bit", Bmp4KiB<24, 0>, 0, E::notDrawn, 5200, 5200},
      {"bmp_4kib_cut_32bit", Bmp4KiB<32, 0>, 0, E::notDrawn, 5200, 5200},
      {"bmp_4kib_cut_rle8", Bmp4KiB<8, 1>, 0, E::notDrawn, 5200, 5200},
      {"bmp_4kib_cut_rle4", Bmp4KiB<4, 2>, 0, E::notDrawn, 5200, 5200},
      {"bmp_1bit_10240_cut_to_4kib", [] { return BmpCutAt(10240, 10240, 1, 0, kPattern, 4 * kKiB); }, 0, E::notDrawn,
       10240, 10240},
      {"bmp_10000_in_1mib", [] { return BmpCutAt(10000, 10000, 24, 0, kPattern, kMiB); }, 0, E::notDrawn, 10000, 10000},
      // 300 MB of pixels in one strip of 300 KB.
      {"tiff_one_deflated_strip_10000", [] { return TiffOfOneDeflatedStrip(10000, 10000); }, 0, E::notDrawn, 10000,
       10000},
      // Valid pictures whose whole decode would hold 16 and 8 bytes a pixel, and a turn that holds
      // the picture twice: read in rows, turned once small. Transparent black.
      {"tiff_float_rgba_5000", [] { return TiffOfDeflatedRgba(5000, 5000, 32, true, 1); }, 0, E::draw, 5000, 5000},
      {"tiff_turned_16bit_rgba_5000", [] { return TiffOfDeflatedRgba(5000, 4000, 16, false, 6); }, 0, E::draw, 5000,
       4000, 0, 0, true},
      // Canvases of 381 MiB from a few bytes.
      {"webp_animated_10000_canvas_1000_frames", [] { return AnimatedWebpOfSmallFrames(10000, 1000); }, 0, E::notDrawn,
       10000, 10000},
      {"webp_lossless_10000_in_bytes", [] { return LosslessWebpOfOneColour(10000, 10000, 0x336699FF); }, 0, E::notDrawn,
       10000, 10000},
      // Minutes of decode in 200 KB.
      {"jpeg_progressive_20000_empty_scans", [] { return JpegOfEmptyScans(4096, 20000, false); }, 0, E::notDrawn, 4096,
       4096},
      {"jpeg_arithmetic_20000_empty_scans", [] { return JpegOfEmptyScans(4096, 20000, true); }, 0, E::notDrawn, 4096,
       4096},
      // Records carved far larger than what they hold. No reader here decodes a PSD.
      {"psd_header_of_a_1gb_record", [] { return PsdHeader(30000, 30000, 4 * kKiB); }, 1040187392, E::notPicture},
      {"ico_of_a_64mib_record", [] { return IcoClaiming(64 * kMiB - 22, 16384, 16384, 4 * kKiB); }, 64 * kMiB,
       E::notDrawn},
      {"tga_of_a_64mib_record", [] { return TgaClaiming(65535, 65535, 4 * kKiB); }, 64 * kMiB, E::notDrawn},
      {"bmp_10x10_claiming_30mb",
       [] {
         std::vector<uint8_t> bmp = ValidBmp({40, 24});
         PutLe(bmp, 2, 30000000, 4);
         return bmp;
       },
       30000000, E::draw, 10, 10, kDrawnRgba},
      // Its first frame lies past 16 MiB of comment.
      {"gif_comment_walk_of_16mib", [] { return GifAfterComment(65600); }, 0, E::tooLarge},
      // Valid pictures of information headers Qt's detection takes for damaged.
      {"bmp_52_byte_header",
       [] {
         return ValidBmp({52, 32, 3, {kRed, kGreen, kBlue, 0}});
       },
       0, E::draw, 10, 10, kDrawnRgba},
      {"bmp_56_byte_header",
       [] {
         return ValidBmp({56, 32, 3, {kRed, kGreen, kBlue, kAlpha}});
       },
       0, E::draw, 10, 10, kDrawnRgba},
      {"bmp_40_byte_header_alpha_bitfields",
       [] {
         return ValidBmp({40, 32, 6, {kRed, kGreen, kBlue, kAlpha}});
       },
       0, E::draw, 10, 10, kDrawnRgba},
  };
}

}  // namespace

const std::vector<HostilePicture>& HostilePictures() {
  static const std::vector<HostilePicture> table = MakeTable();
  return table;
}

bool EndsAs(HostileEnd must, PictureVerdict verdict) {
  switch (must) {
    case HostileEnd::draw:
      return verdict == PictureVerdict::draw;
    case HostileEnd::tooLarge:
      return verdict == PictureVerdict::tooLarge;
    case HostileEnd::notPicture:
      return verdict == PictureVerdict::notPicture;
    case HostileEnd::notDrawn:
      return verdict == PictureVerdict::tooLarge || verdict == PictureVerdict::notPicture;
  }
  return false;
}

const char* PictureVerdictName(PictureVerdict verdict) {
  switch (verdict) {
    case PictureVerdict::draw:
      return "draw";
    case PictureVerdict::tooLarge:
      return "tooLarge";
    case PictureVerdict::notPicture:
      return "notPicture";
    case PictureVerdict::unjudged:
      return "unjudged";
  }
  return "?";
}

const char* HostileEndName(HostileEnd end) {
  if (end == HostileEnd::notDrawn) return "tooLarge or notPicture";
  return PictureVerdictName(end == HostileEnd::draw       ? PictureVerdict::draw
                            : end == HostileEnd::tooLarge ? PictureVerdict::tooLarge
                                                          : PictureVerdict::notPicture);
}

HostileRecord::HostileRecord(const HostilePicture& picture) : HostileRecord(picture.make(), picture.claimedBytes) {}

HostileRecord::HostileRecord(std::vector<uint8_t> bytes, uint64_t claimedBytes)
    : m_Bytes(std::move(bytes)), m_Size(std::max<uint64_t>(claimedBytes, m_Bytes.size())) {}

uint64_t HostileRecord::Read(uint64_t offset, uint8_t* into, uint64_t length) {
  if (offset >= m_Size) return 0;
  const uint64_t count = std::min(length, m_Size - offset);
  const uint64_t held = offset < m_Bytes.size() ? std::min<uint64_t>(count, m_Bytes.size() - offset) : 0;
  if (held > 0) std::memcpy(into, m_Bytes.data() + offset, held);
  std::memset(into + held, 0, count - held);
  m_Served += count;
  m_Reads += 1;
  for (uint64_t largest = m_Largest.load(); count > largest && !m_Largest.compare_exchange_weak(largest, count);) {}
  return count;
}

PictureByteReader HostileRecord::Reader() {
  return [this](uint64_t offset, uint8_t* into, uint64_t length) { return Read(offset, into, length); };
}

void HostileRecord::ResetCounts() {
  m_Served = 0;
  m_Largest = 0;
  m_Reads = 0;
}
