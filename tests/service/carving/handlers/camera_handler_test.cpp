/*
 * Checks how CFileCameraSupport recognises and sizes TIFF-based pictures. A case either alters a
 * sample file or builds a small TIFF from nothing, with directories and strips at known offsets so
 * that the expected size can be worked out by hand. The bytes first pass GetComplexFileType, then
 * an optional scan window is set, and SizeCandidate gives the outcome to compare. Put and EntryOf
 * take the byte order from the picture's own header.
 */
#include "ArchiveSamples.h"
#include "ByteOrder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

namespace {
// The offset of the entry of `tag` in the first directory of a TIFF.
size_t EntryOf(const std::vector<uint8_t>& tiff, uint16_t tag) {
  const bool be = tiff[0] == 'M';
  auto load = [&](size_t off, size_t n) { return be ? LoadBe(&tiff[off], n) : LoadLe(&tiff[off], n); };
  const size_t first = static_cast<size_t>(load(4, 4));
  for (size_t i = 0, count = static_cast<size_t>(load(first, 2)); i < count; ++i) {
    // A directory is a 2-byte count followed by 12-byte entries: with the directory at 8, the
    // third entry starts at 8 + 2 + 24 = 34.
    const size_t entry = first + 2 + 12 * i;
    if (load(entry, 2) == tag) return entry;
  }
  throw std::runtime_error("no tag in sample");
}

// The byte order comes from the first byte of b, so the header must be written before the first
// Put, as both builders below do.
void Put(std::vector<uint8_t>& b, size_t off, uint64_t v, int bytes) {
  const bool be = b[0] == 'M';
  for (int k = 0; k < bytes; ++k) b[off + k] = static_cast<uint8_t>(v >> (8 * (be ? bytes - 1 - k : k)));
}

// Tag 271 is the camera maker's name. Its text is too long for the entry's four value bytes, so
// those hold the offset returned here.
size_t MakeTextAt(const std::vector<uint8_t>& tiff) {
  const bool be = tiff[0] == 'M';
  const size_t entry = EntryOf(tiff, 271);
  return static_cast<size_t>(be ? LoadBe(&tiff[entry + 8], 4) : LoadLe(&tiff[entry + 8], 4));
}

// A little-endian TIFF of `directories` chained directories from `first` on; directory k holds
// one strip of 100 bytes at 1000 + 100 k.
std::vector<uint8_t> ChainedTiff(size_t directories, size_t first = 8) {
  // The length equals the end of the last strip. Directories take 30 bytes each and must end
  // before the strips at 1000, so from offset 8 at most 33 fit.
  std::vector<uint8_t> tiff(1000 + 100 * directories, 0x55);
  std::memcpy(tiff.data(), "II*\0", 4);
  Put(tiff, 4, first, 4);
  for (size_t k = 0; k < directories; ++k) {
    // 30 bytes per directory: a count of 2, two entries of 12 and the 4-byte link to the next.
    const size_t at = first + 30 * k;
    Put(tiff, at, 2, 2);
    // 273 holds the strips' offsets and 279 their byte counts.
    const uint16_t tags[] = {273, 279};
    const uint32_t values[] = {static_cast<uint32_t>(1000 + 100 * k), 100};
    for (size_t e = 0; e < 2; ++e) {
      Put(tiff, at + 2 + 12 * e, tags[e], 2);
      // Type 4 is a 32-bit number; with a count of 1 the value itself stands in the entry.
      Put(tiff, at + 4 + 12 * e, 4, 2);
      Put(tiff, at + 6 + 12 * e, 1, 4);
      Put(tiff, at + 10 + 12 * e, values[e], 4);
    }
    // A link of 0 ends the chain.
    Put(tiff, at + 26, k + 1 < directories ? at + 30 : 0, 4);
  }
  return tiff;
}

// A little-endian TIFF whose one directory keeps four strips in tables of 32-bit offsets and
// byte counts; the furthest strip ends at 1,900.
std::vector<uint8_t> StripTableTiff() {
  std::vector<uint8_t> tiff(2000, 0x55);
  std::memcpy(tiff.data(), "II*\0", 4);
  Put(tiff, 4, 8, 4);
  Put(tiff, 8, 2, 2);
  const uint16_t tags[] = {273, 279};
  const uint32_t tables[] = {100, 200};
  for (size_t e = 0; e < 2; ++e) {
    Put(tiff, 10 + 12 * e, tags[e], 2);
    Put(tiff, 12 + 12 * e, 4, 2);
    // Four 32-bit values do not fit the entry's four bytes, so the field below holds the table's
    // offset instead of a value.
    Put(tiff, 14 + 12 * e, 4, 4);
    Put(tiff, 18 + 12 * e, tables[e], 4);
  }
  Put(tiff, 34, 0, 4);
  // The strips end at 1200, 1900, 400 and 1300. The furthest is neither first nor last, so a
  // handler that looks at only one end of the table gets the size wrong.
  const uint32_t offsets[] = {1000, 1400, 300, 1200}, counts[] = {200, 500, 100, 100};
  for (size_t k = 0; k < 4; ++k) Put(tiff, 100 + 4 * k, offsets[k], 4), Put(tiff, 200 + 4 * k, counts[k], 4);
  return tiff;
}

// One picture and its expected outcome. An unset size or a null extension is not compared, and a
// null window leaves the handler's own.
struct RawCase {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
  bool accepted;
  std::optional<uint64_t> size;
  const char* ext;
  bool beyondFile = false;                                               // size counts from the file's end
  std::function<int64_t(const std::vector<uint8_t>&)> window = nullptr;  // the scan window, when set
};

// Returns a maker that reads the sample when its test runs, not while the table is being set up.
// Both arguments are captured by value because the maker outlives this call.
std::function<std::vector<uint8_t>()> Changed(const char* file, std::function<void(std::vector<uint8_t>&)> change) {
  return [file, change] {
    auto bytes = ReadSample(file);
    change(bytes);
    return bytes;
  };
}

class CameraRaw : public testing::TestWithParam<RawCase> {};
}  // namespace

TEST_P(CameraRaw, Outcome) {
  const RawCase& c = GetParam();
  const auto bytes = c.make();
  CFileCameraSupport handler;
  uint8_t probe[kScanProbeBytes] = {};
  // Copies no more than the picture holds; a shorter one leaves zeros at the probe's end.
  std::memcpy(probe, bytes.data(), std::min(bytes.size(), sizeof probe));
  // Declined rows must pass this too, so their refusal comes from the sizing and not from the
  // header.
  ASSERT_TRUE(handler.GetComplexFileType(probe));
  if (c.window) handler.SetScanWindow(c.window(bytes));
  const SizedCandidate out = SizeCandidate(handler, bytes, 0);
  EXPECT_EQ(out.accepted, c.accepted);
  EXPECT_EQ(out.valid, c.accepted);
  if (c.size) {
    EXPECT_EQ(out.size, *c.size + (c.beyondFile ? bytes.size() : 0));
  }
  if (c.ext) {
    EXPECT_EQ(out.ext, c.ext);
  }
}

// The two PEF rows differ by one byte of window: with 20 bytes of the maker's text inside the type
// is "tif" and the size 5,120 past the file, with 21 it is "pef" and exact. The 17th chained
// directory has its strip at 1000 + 1600, ending at 2,700; the 18th would end at 2,800 and is not
// counted. The NEF row sets a byte count of 0x6400000, exactly 100 MiB, so any offset above 0
// carries the data beyond that.
INSTANTIATE_TEST_SUITE_P(
    Tiff, CameraRaw,
    testing::Values(RawCase{"big_endian_make_beyond_the_window", [] { return ReadSample("sample.pef"); }, true, 5120,
                            "tif", true, [](const auto& b) { return static_cast<int64_t>(MakeTextAt(b) + 20); }},
                    RawCase{"big_endian_make_just_inside_the_window", [] { return ReadSample("sample.pef"); }, true, 0,
                            "pef", true, [](const auto& b) { return static_cast<int64_t>(MakeTextAt(b) + 21); }},
                    RawCase{"canon_marker_after_the_header",
                            [] {
                              // The directory starts at 16 to leave bytes 8 to 10 free for the
                              // marker.
                              auto b = ChainedTiff(1, 16);
                              b[8] = 'C', b[9] = 'R', b[10] = 2;
                              return b;
                            },
                            true, 1100, "cr2"},
                    RawCase{"strip_tables", StripTableTiff, true, 1900 + 5120, "tif"},
                    RawCase{"strip_tables_of_16_bits",
                            [] {
                              auto b = StripTableTiff();
                              // Type 3 marks the offsets as 16-bit numbers, though the table
                              // itself is unchanged.
                              Put(b, EntryOf(b, 273) + 2, 3, 2);
                              return b;
                            },
                            false, std::nullopt, nullptr},
                    RawCase{"strip_tables_of_different_lengths",
                            [] {
                              auto b = StripTableTiff();
                              // Three byte counts for four offsets: the strips can no longer be
                              // paired.
                              Put(b, EntryOf(b, 279) + 4, 3, 4);
                              return b;
                            },
                            false, std::nullopt, nullptr},
                    RawCase{"data_beyond_100_mebibytes",
                            Changed("sample.nef", [](auto& b) { Put(b, EntryOf(b, 279) + 8, 0x6400000, 4); }), false,
                            std::nullopt, nullptr},
                    RawCase{"chain_walked_to_its_17th_directory", [] { return ChainedTiff(18); }, true,
                            1000 + 1700 + 5120, "tif"},
                    RawCase{"not_a_picture_directory",
                            [] {
                              std::vector<uint8_t> b(2048, 0);
                              const uint8_t head[] = {0x49, 0x49, 0x2A, 0, 8, 0, 0, 0, 1, 0, 0, 0xF0, 0x0D, 0, 1};
                              std::memcpy(b.data(), head, sizeof head);
                              return b;
                            },
                            false, std::nullopt, nullptr},
                    RawCase{"first_directory_inside_the_header",
                            Changed("sample.nef", [](auto& b) { Put(b, 4, 4, 4); }), false, std::nullopt, nullptr}),
    [](const testing::TestParamInfo<RawCase>& info) { return std::string(info.param.name); });

TEST(CameraRawTest, RecognisesOnlyTheTwoByteOrderHeaders) {
  CFileCameraSupport handler;
  // The mark and the number 42 must agree in byte order: "II" with the 42 first, "MM" with it
  // last. Swapped and mixed forms are refused.
  const struct {
    const char* bytes;
    bool tiff;
  } cases[] = {{"II*\0", true}, {"MM\0*", true}, {"II\0*", false}, {"MM*\0", false}, {"IM*\0", false}};
  for (const auto& c : cases) {
    uint8_t probe[kScanProbeBytes] = {};
    // Copies four bytes by count, because two of the literals hold a zero before their last
    // character.
    std::memcpy(probe, c.bytes, 4);
    EXPECT_EQ(handler.GetComplexFileType(probe), c.tiff) << c.bytes;
  }
  EXPECT_FALSE(handler.HasFileSign());
}
