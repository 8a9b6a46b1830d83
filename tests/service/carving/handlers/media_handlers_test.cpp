/*
 * Checks the audio, video and animation handlers one at a time, without the scan engine. The
 * sample table feeds two tests, one for exact sizing at different offsets and one for files cut
 * off by the device end. The change table edits a sample in memory and states the verdict, size
 * and extension that should follow, with small builders supplying extra headers, pages and blocks.
 * Both tables hand their rows to shared helpers from HandlerCases.h. The last test skips the disk
 * altogether and asks handlers directly whether they recognise a few first bytes.
 */
#include "CFileAmrSupport.h"
#include "CFileMP3Support.h"
#include "CFileMovSupport.h"
#include "CFileOGGSupport.h"
#include "CFileRiffSupport.h"
#include "CFileSwfSupport.h"
#include "HandlerCases.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {
// The application's deep-scan window.
constexpr int64_t kAppWindow = 8 << 20;
// The MP3 sample's ID3v2 tag: 10 header bytes and 92 bytes of frames.
constexpr size_t kMp3TagBytes = 102;

const SampleCase kSamples[] = {
    {"sample.mp3", Make<CFileMP3Support>, "mp3"},
    {"sample.amr", Make<CFileAmrSupport>, "amr"},
    {"sample.ogg", Make<CFileOGGSupport>, "ogg"},
    {"sample.mp4", Make<CFileMovSupport>, "mp4"},
    {"sample.mov", Make<CFileMovSupport>, "mov"},
    {"sample.avi", Make<CFileRiffSupport>, "avi"},
    {"sample.wav", Make<CFileRiffSupport>, "wav"},
    {"sample.swf", Make<CFileSwfSupport>, "swf"},
    // A compressed animation is reported with the uncompressed length its header gives.
    {"compressed.swf", Make<CFileSwfSupport>, "swf", 764},
};

// Uses the file name because extensions repeat: sample.swf and compressed.swf are both swf.
// GoogleTest allows only letters, digits and underscores here, so sample.mp3 becomes sample_mp3.
std::string SampleName(const testing::TestParamInfo<SampleCase>& info) {
  std::string name = info.param.file;
  for (char& c : name)
    if (c == '.') c = '_';
  return name;
}

class MediaSample : public testing::TestWithParam<SampleCase> {};
class MediaChange : public testing::TestWithParam<ChangeCase> {};

// A Monkey's Audio header whose 32-bit fields at 20 and 28 give the data length's low and high words.
std::vector<uint8_t> MonkeysAudioHeader(uint32_t low, uint32_t high, size_t dataBytes) {
  // The filler is not zero, so a field that is read but was not set on purpose changes the result.
  std::vector<uint8_t> header(76 + dataBytes, 0x55);
  PutText(header, 0, "MAC ");
  // Must come before the two writes below, because it also clears offsets 20 and 28.
  for (size_t off : {20, 24, 28, 32, 64}) PutLe32(header, off, 0);
  // The field holds 15 less than the length asked for: 100 is stored as 85, while the row that
  // uses it expects 76 + 100 bytes behind the tag.
  PutLe32(header, 20, low - 15);
  PutLe32(header, 28, high);
  return header;
}

// The Ogg file's pages after its first, appended again and again until it holds `bytes`.
void RepeatLaterOggPages(std::vector<uint8_t>& ogg, size_t bytes) {
  // An Ogg page is a 27-byte header, a table with as many entries as byte 26 says, and a body as
  // long as the entries' sum. One entry of 30 gives 27 + 1 + 30 = 58. The size_t start value keeps
  // the sum in that type.
  const size_t firstPage = 27 + ogg[26] + std::accumulate(ogg.begin() + 27, ogg.begin() + 27 + ogg[26], size_t{0});
  // Copied out first, because appending to ogg may move its storage. The first page stays out
  // since it marks the beginning of the stream. The file needs a second page: with nothing to
  // append, the loop below would never end.
  const std::vector<uint8_t> later(ogg.begin() + static_cast<std::ptrdiff_t>(firstPage), ogg.end());
  while (ogg.size() < bytes) Append(ogg, later);
}

std::vector<uint8_t> RiffBlock(const char* form, size_t bytes) {
  std::vector<uint8_t> block(bytes, 0x33);
  PutText(block, 0, "RIFF");
  // A RIFF length leaves out the 8 bytes of tag and length, so a block of 1000 bytes stores 992.
  // The block must have at least 12 bytes to hold the form as well.
  PutLe32(block, 4, static_cast<uint32_t>(bytes - 8));
  PutText(block, 8, form);
  return block;
}
}  // namespace

TEST_P(MediaSample, SizedExactlyAtOffsetZeroAndBehindAnUnalignedPrefix) { ExpectSizedWherever(GetParam()); }

TEST_P(MediaSample, CutShortAtTheDeviceEndIsReadWithinTheDevice) { ExpectCutShortStaysWithin(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Samples, MediaSample, testing::ValuesIn(kSamples), SampleName);

TEST_P(MediaChange, Outcome) { ExpectChangeOutcome(GetParam()); }

// Some expected sizes follow from the formats. An ID3v2 length has 7 bits in each byte, so four
// bytes of 0x7F give 0x0FFFFFFF, and the 10 header bytes come on top. In the moov row the walk
// stops at 28 + 8 + 508 = 544, where the oversized box begins. The row with LIST overwrites the
// tag of the block it has just appended, so the expected size leaves out those last 1000 bytes.
INSTANTIATE_TEST_SUITE_P(
    Changes, MediaChange,
    testing::Values(
        ChangeCase{"mp3_tag_version_4", "sample.mp3", Make<CFileMP3Support>, [](auto& b) { b[3] = 4; }, false, false,
                   0},
        ChangeCase{"mp3_without_id3v1_tag", "sample.mp3", Make<CFileMP3Support>,
                   [](auto& b) { b.resize(b.size() - 128); }, true, true, Whole(), "mp3"},
        ChangeCase{"mp3_monkeys_audio_after_tag", "sample.mp3", Make<CFileMP3Support>,
                   [](auto& b) {
                     // Cuts the sample down to its tag, so the appended header starts at 102 and
                     // the whole file has 102 + 76 + 100 = 278 bytes.
                     b.resize(kMp3TagBytes);
                     Append(b, MonkeysAudioHeader(100, 0, 100));
                   },
                   true, true, kMp3TagBytes + 76 + 100, "ape"},
        // A data length near 2^64 would wrap the position: the walk ends before it.
        ChangeCase{"mp3_monkeys_audio_length_wraps", "sample.mp3", Make<CFileMP3Support>,
                   [](auto& b) {
                     b.resize(kMp3TagBytes);
                     // The two words stand for 2^64 - 64. Added to 102 + 76 in 64 bits, that would
                     // wrap to 114, a believable position, so the row expects the size to stay at
                     // the tag's 102 bytes.
                     Append(b, MonkeysAudioHeader(0xFFFFFFC0, 0xFFFFFFFF, 0));
                   },
                   true, true, kMp3TagBytes, "mp3"},
        // A tag longer than the device: nothing past the device is walked.
        ChangeCase{"mp3_tag_beyond_device", "sample.mp3", Make<CFileMP3Support>,
                   [](auto& b) { b[6] = b[7] = b[8] = b[9] = 0x7F; }, true, true, 0x0FFFFFFF + 10, "mp3"},
        ChangeCase{"amr_first_header_with_padding_bits", "sample.amr", Make<CFileAmrSupport>,
                   [](auto& b) { b[6] |= 0x01; }, false, false, 0},
        ChangeCase{"amr_one_frame_only", "sample.amr", Make<CFileAmrSupport>, [](auto& b) { b.resize(6 + 32); }, false,
                   false, 0},
        // Pages far past the reader's window are walked through it.
        ChangeCase{"ogg_longer_than_the_window_at_the_application_window", "sample.ogg", Make<CFileOGGSupport>,
                   [](auto& b) { RepeatLaterOggPages(b, 4 * kTestWindow); }, true, true, Whole(), "ogg", kAppWindow},
        ChangeCase{"ogg_first_page_not_beginning_of_stream", "sample.ogg", Make<CFileOGGSupport>,
                   [](auto& b) { b[5] = 0; }, false, false, 0},
        ChangeCase{"ogg_theora_at_28", "sample.ogg", Make<CFileOGGSupport>,
                   [](auto& b) { PutText(b, 28, "\x80theora"); }, true, true, Whole(), "ogm"},
        ChangeCase{"mov_brand_msnv", "sample.mov", Make<CFileMovSupport>, [](auto& b) { PutText(b, 8, "MSNV"); }, true,
                   true, Whole(), "mp4"},
        ChangeCase{"mov_brand_m4a_with_key", "sample.mov", Make<CFileMovSupport>,
                   [](auto& b) { PutText(b, 8, "M4A "), PutText(b, 600, "key "); }, true, true, Whole(), "m4p"},
        ChangeCase{"mov_unlisted_brand", "sample.mov", Make<CFileMovSupport>, [](auto& b) { PutText(b, 8, "abcd"); },
                   false, false, 0},
        ChangeCase{"mov_ftyp_not_a_multiple_of_4", "sample.mp4", Make<CFileMovSupport>,
                   [](auto& b) { PutBe32(b, 0, 30); }, false, false, 0},
        // ftyp 28 + free 8 + mdat 508: the walk ends before a moov box above 16 MiB.
        ChangeCase{"mov_moov_above_16_mib", "sample.mp4", Make<CFileMovSupport>,
                   [](auto& b) { PutBe32(b, 544, 16777216 + 8); }, true, true, 544, "mp4"},
        ChangeCase{"riff_avi_with_extension_block", "sample.avi", Make<CFileRiffSupport>,
                   [](auto& b) { Append(b, RiffBlock("AVIX", 1000)); }, true, true, Whole(), "avi"},
        ChangeCase{"riff_list_after_block_not_added", "sample.avi", Make<CFileRiffSupport>,
                   [](auto& b) { Append(b, RiffBlock("AVIX", 1000)), PutText(b, b.size() - 1000, "LIST"); }, true, true,
                   Whole(-1000), "avi"},
        ChangeCase{"riff_unknown_form", "sample.wav", Make<CFileRiffSupport>, [](auto& b) { PutText(b, 8, "ABCD"); },
                   false, false, 0},
        ChangeCase{"riff_lower_case_form", "sample.wav", Make<CFileRiffSupport>, [](auto& b) { PutText(b, 8, "wave"); },
                   false, false, 0},
        ChangeCase{"swf_version_2", "sample.swf", Make<CFileSwfSupport>, [](auto& b) { b[3] = 2; }, false, false, 0},
        ChangeCase{"swf_length_8", "sample.swf", Make<CFileSwfSupport>, [](auto& b) { PutLe32(b, 4, 8); }, false, false,
                   0},
        ChangeCase{"swf_rectangle_x_minimum_not_zero", "sample.swf", Make<CFileSwfSupport>,
                   [](auto& b) { b[8] |= 0x01; }, false, false, 0},
        ChangeCase{"swf_compressed_body_broken", "compressed.swf", Make<CFileSwfSupport>,
                   [](auto& b) { std::fill(b.begin() + 10, b.begin() + 40, 0xFF); }, false, false, 0},
        ChangeCase{"swf_compressed_not_deflate", "compressed.swf", Make<CFileSwfSupport>, [](auto& b) { b[8] = 0x79; },
                   false, false, 0}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// Covers the recognition step alone, which sees only the probe bytes and no reader.
TEST(MediaOwnTests, RecogniseTheirFirstBytes) {
  struct Probe {
    MakeHandler make;
    std::vector<uint8_t> head;
    bool expected;
  };
  // A box length of 1 means that the real length follows the type as a 64-bit number. The header
  // then takes 16 bytes by itself, so 0x10 is the smallest length accepted and 0x0F is refused. Of
  // the three animation signatures, FWS and CWS are recognised and ZWS is not.
  const Probe probes[] = {
      {Make<CFileMovSupport>, {0, 0, 0, 0x14, 'f', 't', 'y', 'p'}, true},
      {Make<CFileMovSupport>, {0, 0, 0, 1, 'f', 't', 'y', 'p', 0, 0, 0, 0, 0, 0, 0, 0x10}, true},
      {Make<CFileMovSupport>, {0, 0, 0, 1, 'f', 't', 'y', 'p', 0, 0, 0, 0, 0, 0, 0, 0x0F}, false},
      {Make<CFileMovSupport>, {0, 0, 0, 0x14, 'm', 'o', 'o', 'v'}, false},
      {Make<CFileSwfSupport>, {'F', 'W', 'S'}, true},
      {Make<CFileSwfSupport>, {'C', 'W', 'S'}, true},
      {Make<CFileSwfSupport>, {'Z', 'W', 'S'}, false},
  };
  for (const Probe& p : probes) {
    // The handler gets a full-size probe with zeros behind the head. A head must not be longer
    // than kScanProbeBytes, as the copy does not check; the longest here has 16 bytes.
    uint8_t probe[kScanProbeBytes] = {};
    std::copy(p.head.begin(), p.head.end(), probe);
    EXPECT_EQ(p.make()->GetComplexFileType(probe), p.expected);
  }
}
