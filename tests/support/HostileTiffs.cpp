// Little-endian classic TIFFs written field by field: what a hostile one holds (tags of one huge
// blob, one strip of 300 MB deflated, floats) is what no writing library would make.
#include "HostileMakers.h"

#include <algorithm>

namespace {

// Field type codes of the TIFF format.
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr uint16_t kUndefined = 7;

struct TiffEntry {
  uint16_t tag = 0;
  uint16_t type = kLong;
  std::vector<uint32_t> values;
  // The values are offsets into the payload that follows the directory.
  bool intoPayload = false;
  // A tag of `count` undefined bytes at the payload offset values[0].
  uint32_t count = 0;
};

uint32_t TypeBytes(uint16_t type) { return type == kShort ? 2 : type == kLong ? 4 : 1; }

// A nonzero `count` marks a blob tag: the length written is then the claim, not the one offset
// held in `values`.
uint32_t Count(const TiffEntry& entry) {
  return entry.count != 0 ? entry.count : static_cast<uint32_t>(entry.values.size());
}

// An entry has four bytes for its values: two shorts stay in it, three (6 bytes) go outside. A
// blob tag is inline because its entry stores just the offset; its bytes lie in the payload.
bool Inline(const TiffEntry& entry) { return entry.count != 0 || entry.values.size() * TypeBytes(entry.type) <= 4; }

// The header, one directory of `entries` (sorted by tag), the values that do not fit in their
// entries, then `payload`.
std::vector<uint8_t> TiffOf(std::vector<TiffEntry> entries, const std::vector<uint8_t>& payload) {
  // TIFF wants the tags of a directory in ascending order; callers may list them in any.
  std::sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
  const size_t directoryEnd = 8 + 2 + 12 * entries.size() + 4;
  size_t outside = 0;
  for (const TiffEntry& entry : entries)
    if (!Inline(entry)) outside += entry.values.size() * TypeBytes(entry.type);
  // Rounded up to an even offset, as TIFF asks. Ten entries end at 8 + 2 + 120 + 4 = 134; three
  // shorts outside make 140, which stays.
  const size_t payloadAt = (directoryEnd + outside + 1) & ~size_t{1};
  // Zero filled, so the offset of a next directory already says there is none.
  std::vector<uint8_t> out(payloadAt, 0);
  out[0] = 'I', out[1] = 'I', out[2] = 42;
  PutLe(out, 4, 8, 4);
  PutLe(out, 8, entries.size(), 2);
  size_t at = 10, outsideAt = directoryEnd;
  for (const TiffEntry& entry : entries) {
    PutLe(out, at, entry.tag, 2);
    PutLe(out, at + 2, entry.count != 0 ? kUndefined : entry.type, 2);
    PutLe(out, at + 4, Count(entry), 4);
    const uint32_t size = TypeBytes(entry.type);
    size_t valuesAt = at + 8;
    if (!Inline(entry)) {
      PutLe(out, at + 8, outsideAt, 4);
      valuesAt = outsideAt;
      outsideAt += entry.values.size() * size;
    }
    // Callers count offsets from the payload's start; its place in the file is known only once the
    // entries and outside values are measured.
    const uint32_t shift = entry.intoPayload ? static_cast<uint32_t>(payloadAt) : 0;
    // A blob tag's type is one byte wide, yet its value is an offset and takes four.
    for (size_t k = 0; k < entry.values.size(); ++k)
      PutLe(out, valuesAt + k * (entry.count != 0 ? 4 : size), entry.values[k] + shift, entry.count != 0 ? 4 : size);
    at += 12;
  }
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<uint32_t> Same(size_t count, uint32_t value) { return std::vector<uint32_t>(count, value); }

}  // namespace

// The tags share one blob, so each adds twelve bytes to the file but declares a whole blob more:
// 100 tags over 1 MiB declare 100 MiB. Numbered from 60000 in 16 bits, up to 5536 tags stay
// distinct. `blobBytes` must not be 0, which TiffEntry takes for no blob.
std::vector<uint8_t> TiffOfBlobTags(uint32_t tags, uint32_t blobBytes) {
  // The one pixel, then the blob at an even offset.
  std::vector<uint8_t> payload(2 + size_t{blobBytes}, 0);
  std::vector<TiffEntry> entries = {
      {256, kLong, {1}},       {257, kLong, {1}},  {258, kShort, {8}}, {259, kShort, {1}}, {262, kShort, {1}},
      {273, kLong, {0}, true}, {277, kShort, {1}}, {278, kLong, {1}},  {279, kLong, {1}},
  };
  for (uint32_t k = 0; k < tags; ++k)
    entries.push_back({static_cast<uint16_t>(60000 + k), kUndefined, {2}, true, blobBytes});
  return TiffOf(std::move(entries), payload);
}

// Rows per strip equals the height, so the whole picture is one strip. Its size is computed in 64
// bits: 40000 x 40000 x 3 is 4.8 billion, past 32 bits.
std::vector<uint8_t> TiffOfOneDeflatedStrip(uint32_t width, uint32_t height) {
  const std::vector<uint8_t> strip = DeflatedZeros(uint64_t{width} * height * 3);
  return TiffOf({{256, kLong, {width}},
                 {257, kLong, {height}},
                 {258, kShort, Same(3, 8)},
                 {259, kShort, {8}},
                 {262, kShort, {2}},
                 {273, kLong, {0}, true},
                 {277, kShort, {3}},
                 {278, kLong, {height}},
                 {279, kLong, {static_cast<uint32_t>(strip.size())}},
                 {284, kShort, {1}}},
                strip);
}

std::vector<uint8_t> TiffOfDeflatedRgba(uint32_t width, uint32_t height, uint16_t bits, bool floats,
                                        uint16_t orientation) {
  constexpr uint32_t kRowsPerStrip = 16;
  const uint64_t rowBytes = uint64_t{width} * 4 * bits / 8;
  // Rounded up: 100 rows make 7 strips, the last of 100 - 96 = 4 rows; 96 rows make 6, the last a
  // full 16. The height must be at least 1.
  const uint32_t strips = (height + kRowsPerStrip - 1) / kRowsPerStrip;
  const uint32_t lastRows = height - (strips - 1) * kRowsPerStrip;
  // Strips of equal size hold the same zeros, so one is deflated once and copied for each.
  const std::vector<uint8_t> full = DeflatedZeros(rowBytes * kRowsPerStrip);
  const std::vector<uint8_t> last = DeflatedZeros(rowBytes * lastRows);
  std::vector<uint8_t> payload;
  std::vector<uint32_t> offsets, counts;
  for (uint32_t k = 0; k < strips; ++k) {
    const std::vector<uint8_t>& strip = k + 1 == strips ? last : full;
    offsets.push_back(static_cast<uint32_t>(payload.size()));
    counts.push_back(static_cast<uint32_t>(strip.size()));
    payload.insert(payload.end(), strip.begin(), strip.end());
  }
  // In tag 339, 3 means floating point and 1 unsigned integers; zero bytes read as 0 in both.
  return TiffOf({{256, kLong, {width}},
                 {257, kLong, {height}},
                 {258, kShort, Same(4, bits)},
                 {259, kShort, {8}},
                 {262, kShort, {2}},
                 {273, kLong, offsets, true},
                 {274, kShort, {orientation}},
                 {277, kShort, {4}},
                 {278, kLong, {kRowsPerStrip}},
                 {279, kLong, counts},
                 {284, kShort, {1}},
                 {338, kShort, {2}},  // unassociated alpha
                 {339, kShort, Same(4, floats ? 3 : 1)}},
                payload);
}
