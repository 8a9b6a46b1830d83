/*
 * Checks how the archive handlers size and type a file found in raw bytes. Sample bytes come from
 * LoadArchiveSample, a factory from kArchiveSamples makes the handler in the table-driven tests,
 * and SizeCandidate tells whether the candidate was accepted and valid, with its size and
 * extension. Whole samples must give exact answers, cut samples must stay within their bytes, and
 * samples altered by a small function must give the outcome listed beside it. The closing test
 * lays an ISO image too close to the device's start.
 */
#include "ArchiveSamples.h"
#include "ByteOrder.h"
#include "CDiskMappingPointer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {
class SampleSizes : public testing::TestWithParam<ArchiveSample> {};

// Writes the low `bytes` bytes of v, lowest first: PutLe(b, 28, 4, 2) stores 04 00. The vector
// does not grow, so off + bytes must lie within it.
void PutLe(std::vector<uint8_t>& b, size_t off, uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) b[off + k] = static_cast<uint8_t>(v >> (8 * k));
}
// The mirror of PutLe, highest byte first: a value of 16 in 4 bytes is stored as 00 00 00 10. The
// ISO rows need both, as the sector count is kept in both orders and the two must agree.
void PutBe(std::vector<uint8_t>& b, size_t off, uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) b[off + k] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - k)));
}
// Throws when the text is absent, so a change aimed at a marker fails loudly instead of patching
// some other place. `from` must not exceed the length of b.
size_t Find(const std::vector<uint8_t>& b, const std::string& text, size_t from = 0) {
  const auto it = std::search(b.begin() + static_cast<std::ptrdiff_t>(from), b.end(), text.begin(), text.end());
  if (it == b.end()) throw std::runtime_error("no " + text + " in sample");
  return static_cast<size_t>(it - b.begin());
}
}  // namespace

// Each sample is reported with its exact size and extension, and the same behind an unaligned
// prefix.
TEST_P(SampleSizes, ExactAtOffsetZeroAndBehindAnUnalignedPrefix) {
  const ArchiveSample& s = GetParam();
  const auto bytes = LoadArchiveSample(s.file);
  // 1237 is odd, so behind it the sample starts on no sector or word boundary. Each round makes
  // its own handler, so nothing kept from the first sizing can help the second.
  for (size_t prefix : {size_t{0}, size_t{1237}}) {
    auto handler = s.make();
    const SizedCandidate out = SizeCandidate(*handler, bytes, prefix, 65536, s.candidateAt);
    EXPECT_TRUE(out.accepted && out.valid) << s.file << " behind " << prefix;
    // The slack is the sample's own allowance: how far the reported size lies from the file's
    // length.
    EXPECT_EQ(out.size, bytes.size() + s.slack) << s.file << " behind " << prefix;
    EXPECT_EQ(out.ext, s.ext) << s.file << " behind " << prefix;
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, SampleSizes, testing::ValuesIn(kArchiveSamples),
                         [](const testing::TestParamInfo<ArchiveSample>& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "sample.rar" becomes "sample_rar". Two files that differ only in
                           // punctuation would clash.
                           std::string name = info.param.file;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// A sample cut anywhere and laid at the device's end: every read stays on the device (the
// sanitizer watches), and the size of a walked archive never reaches beyond the bytes there.
TEST(TruncatedSamples, NeverReadBeyondTheDeviceNorSizeBeyondIt) {
  for (const ArchiveSample& s : kArchiveSamples) {
    const auto bytes = LoadArchiveSample(s.file);
    const std::string ext = s.ext;
    // Walked kinds are found by sharing the factory of the first row of kArchiveSamples, or by the
    // extension "rar". Moving another kind to the first row changes which samples get the size
    // check below.
    const bool walked = s.make == kArchiveSamples[0].make || ext == "rar";
    // Gives at most about 64 cuts: a sample of 6,400 bytes is cut every 100. The lower bound of 1
    // keeps the loop moving for samples shorter than 64 bytes.
    const size_t step = std::max<size_t>(1, bytes.size() / 64);
    // Starts one past the candidate's offset, so that even the shortest part still holds the
    // candidate's first byte.
    for (size_t cut = s.candidateAt + 1; cut < bytes.size(); cut += step) {
      const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      auto handler = s.make();
      const SizedCandidate out = SizeCandidate(*handler, part, 300, 65536, s.candidateAt);
      if (walked && out.valid) {
        EXPECT_LE(out.size, cut + s.slack) << s.file << " cut at " << cut;
      }
    }
  }
}

namespace {
// One altered sample and its expected outcome. The name becomes the test's name, so it must be
// unique and hold only letters, digits and underscores; the file picks both the sample and its
// handler.
struct Change {
  const char* name;
  const char* file;
  std::function<void(std::vector<uint8_t>&)> change;
  bool accepted;
  bool valid;
  int64_t size;  // > 0: exact; < 0: the changed file's length plus this; 0: not checked
  const char* ext = nullptr;
};

class ChangedSamples : public testing::TestWithParam<Change> {};

// The first row with this file name decides, and a misspelt name throws rather than testing with
// the wrong handler.
HandlerFactory HandlerOf(const std::string& file) {
  for (const ArchiveSample& s : kArchiveSamples)
    if (file == s.file) return s.make;
  throw std::runtime_error("no handler for " + file);
}

// An ISO image is recognised by its volume descriptor in sector 16, and 16 * 2048 = 32768; the
// other kinds are recognised at their first byte.
size_t CandidateOf(const std::string& file) { return file == "sample.iso" ? 32768 : 0; }

// Expected alike for the corrupt, the shortened and the wrongly summed gzip stream, although the
// shortened one has five bytes fewer: the size does not follow the file's length once the stream
// fails.
constexpr int64_t kUnmeasuredGzip = 1833906;
}  // namespace

TEST_P(ChangedSamples, Outcome) {
  const Change& c = GetParam();
  auto bytes = LoadArchiveSample(c.file);
  c.change(bytes);
  auto handler = HandlerOf(c.file)();
  const SizedCandidate out = SizeCandidate(*handler, bytes, 0, 65536, CandidateOf(c.file));
  EXPECT_EQ(out.accepted, c.accepted);
  EXPECT_EQ(out.valid, c.valid);
  if (c.size != 0) {
    // A negative size is converted to unsigned and the sum wraps back: a length of 1,000 with -10
    // gives 990.
    EXPECT_EQ(out.size, c.size < 0 ? bytes.size() + c.size : static_cast<uint64_t>(c.size));
  }
  if (c.ext) {
    EXPECT_EQ(out.ext, c.ext);
  }
}

// Offsets in the RAR rows add up from a 7-byte signature and a 13-byte main header, so 7 + 13 + 2
// = 22 is the next block's type, with its length at +5 and packed size at +7. The ZIP cut keeps 10
// bytes of the central directory and expects -10, the place where that directory began. The large
// ISO count is 4,294,967,168 sectors, or 8,796,092,760,064 bytes; a count of 16 gives 32,768
// bytes, no more than the system area.
INSTANTIATE_TEST_SUITE_P(
    Archives, ChangedSamples,
    testing::Values(
        Change{"rar_without_end_block", "sample.rar", [](auto& b) { b.resize(b.size() - 7); }, false, false, 0},
        Change{"rar_main_header_with_packed_size", "sample.rar", [](auto& b) { b[11] |= 0x80; }, false, false, 0},
        Change{"rar_unknown_block", "sample.rar", [](auto& b) { b[7 + 13 + 2] = 0x7C; }, false, false, 0},
        Change{"rar_zero_length_block", "sample.rar",
               [](auto& b) {
                 // A service block (75 to 7A with a packed size) of no length cannot end the walk.
                 b[7 + 13 + 2] = 0x7A, PutLe(b, 7 + 13 + 5, 0, 2), PutLe(b, 7 + 13 + 7, 0, 4);
               },
               false, false, 0},
        Change{"zip_mimetype_of_an_unlisted_kind", "sample.odt",
               [](auto& b) { b[Find(b, "opendocument.text") + 16] = 'x'; }, true, true, -0, "sxw"},
        Change{"zip_mimetype_after_an_extra_field", "sample.odt",
               [](auto& b) {
                 // Rebuilt with an extra field of 4 bytes between the name and the stored text.
                 const std::vector<uint8_t> extra = {0x99, 0x99, 0, 0};
                 // The fixed part of a local header takes 30 bytes and the name "mimetype" 8, so
                 // offset 38 is where the stored text began.
                 b.insert(b.begin() + 38, extra.begin(), extra.end());
                 // Bytes 28 and 29 hold the extra field's length. Without this the four new bytes
                 // would count as the start of the text.
                 PutLe(b, 28, 4, 2);
               },
               true, true, -0, "odt"},
        Change{"zip_without_end_record", "sample.zip", [](auto& b) { b.resize(b.size() - 22); }, true, true, -0, "zip"},
        Change{"zip_cut_inside_the_central_directory", "sample.zip",
               [](auto& b) { b.resize(Find(b, "PK\x01\x02") + 10); }, true, true, -10, "zip"},
        Change{"zip_descriptor_out_of_reach", "descriptor.zip", [](auto& b) { b.resize(Find(b, "PK\x07\x08") + 3); },
               true, false, 0, "zip"},
        Change{"zip_record_longer_than_two_gibibytes", "sample.zip", [](auto& b) { PutLe(b, 18, 0x80000000u, 4); },
               true, false, 0, "zip"},
        Change{"docx_typed_by_its_central_directory", "sample.docx",
               [](auto& b) { std::memcpy(&b[30], "[Content_Types].xmX", 19); }, true, true, -0, "docx"},
        Change{"seven_zip_of_a_newer_version", "sample.7z", [](auto& b) { b[7] = 5; }, true, true, 512, "7z"},
        Change{"seven_zip_of_ten_gibibytes", "sample.7z", [](auto& b) { PutLe(b, 12, 10737418240ULL - 32, 8); }, true,
               true, 512, "7z"},
        Change{"gzip_corrupt_stream", "sample.tgz", [](auto& b) { std::memset(&b[12], 0xFF, 16); }, true, true,
               kUnmeasuredGzip, "tgz"},
        Change{"gzip_cut_short", "sample.tgz", [](auto& b) { b.resize(b.size() - 5); }, true, true, kUnmeasuredGzip,
               "tgz"},
        Change{"gzip_wrong_checksum", "sample.tgz", [](auto& b) { b[b.size() - 8] ^= 1; }, true, true, kUnmeasuredGzip,
               "tgz"},
        Change{"gzip_unknown_flags", "sample.tgz", [](auto& b) { b[3] = 0x20; }, false, false, 0},
        Change{"gzip_name_not_ended_in_the_window", "sample.tgz",
               [](auto& b) {
                 // Flag 8 announces a zero-ended file name right after the 10-byte header.
                 b[3] = 8;
                 // 70,000 letters without a zero are more than the 65,536 handed to SizeCandidate,
                 // so the name's end lies out of reach.
                 std::vector<uint8_t> name(70000, 'n');
                 b.insert(b.begin() + 10, name.begin(), name.end());
               },
               false, false, 0},
        Change{"gzip_with_name_and_comment", "sample.tgz",
               [](auto& b) {
                 b[3] = 8 | 16;
                 // The zeros are added as single characters, because a zero inside a literal would
                 // end the string there. Each text needs its own, and the name must come before
                 // the comment.
                 const std::string texts = std::string("numbers.tar") + '\0' + "made for a test" + '\0';
                 b.insert(b.begin() + 10, texts.begin(), texts.end());
               },
               true, true, -0, "tgz"},
        Change{"cab_of_another_version", "sample.cab", [](auto& b) { b[24] = 4; }, false, false, 0},
        Change{"cab_with_unknown_flags", "sample.cab", [](auto& b) { b[30] = 5; }, false, false, 0},
        Change{"iso_sector_count_with_high_bytes", "sample.iso",
               [](auto& b) {
                 // The product needs 64 bits; no byte of the count is read as signed.
                 PutLe(b, 32768 + 80, 0xFFFFFF80u, 4), PutBe(b, 32768 + 84, 0xFFFFFF80u, 4);
               },
               true, true, int64_t{0xFFFFFF80} * 2048, "iso"},
        Change{"iso_counts_differ", "sample.iso", [](auto& b) { b[32768 + 84] ^= 1; }, false, false, 0},
        Change{"iso_smaller_than_its_system_area", "sample.iso",
               [](auto& b) { PutLe(b, 32768 + 80, 16, 4), PutBe(b, 32768 + 84, 16, 4); }, false, false, 0}),
    [](const testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

TEST(IsoImage, DescriptorCloserThan32KiBToTheDeviceStartIsDeclined) {
  auto bytes = LoadArchiveSample("sample.iso");
  // The descriptor now lies at 32768 - 4096 = 28672, so the image would have to begin 4,096 bytes
  // before the device does.
  bytes.erase(bytes.begin(), bytes.begin() + 4096);
  CFileISOSupport handler;
  const SizedCandidate out = SizeCandidate(handler, bytes, 0, 65536, 32768 - 4096);
  EXPECT_FALSE(out.accepted);
  EXPECT_FALSE(out.valid);
}
