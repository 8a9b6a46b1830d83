// Video and container modules on real samples (tests/fixtures/carving/make_catalogue_samples.sh:
// ffmpeg's ASF, Matroska, WebM, MPEG program streams, FLV and MXF) and on samples crafted from
// their layouts.

#include "CFileOtherSupport.h"
#include "CarvingTestSupport.h"
#include "ModuleCase.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

extern const file_hint file_hint_asf, file_hint_dv, file_hint_flv, file_hint_m2ts, file_hint_mkv, file_hint_mov,
    file_hint_mpg, file_hint_mxf, file_hint_riff, file_hint_swf;

namespace {
using namespace std::string_view_literals;

std::vector<uint8_t> Dv(size_t frames, uint8_t kind, size_t frameLength) {
  Layout file(frames * frameLength + 1000);
  for (size_t i = 0; i < frames; ++i)
    file.Bytes(i * frameLength, {0x1F, 0x07, 0x00, kind}).Text(i * frameLength + 5, "xxx");
  return file;
}

// Two tags; the first previous-tag size is 0 as writers leave it.
std::vector<uint8_t> Flv(uint32_t secondPrevious) {
  return Layout(400)
      .Text(0, "FLV\1\5"sv)
      .Be(5, 9, 4)
      .Bytes(13, {8})
      .Be(14, 100, 3)
      .Be(124, secondPrevious, 4)
      .Bytes(128, {9})
      .Be(129, 200, 3)
      .Be(339, 211, 4);
}

const std::string_view kPartitionKey = "\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01\x02\x04\x00"sv;

// A header partition pointing at a footer partition at 200; the footer pack's length in the
// long form given.
std::vector<uint8_t> Mxf(std::initializer_list<uint8_t> headerLength, std::initializer_list<uint8_t> footerLength) {
  Layout file(400);
  file.Text(0, kPartitionKey).Bytes(16, headerLength).Be(41 + headerLength.size() - 1, 200, 8);
  return file.Text(200, kPartitionKey).Bytes(216, footerLength);
}

// Zero bytes after the file, where a walker looks for the next record.
std::vector<uint8_t> Padded(std::vector<uint8_t> file, size_t zeros) {
  file.resize(file.size() + zeros, 0);
  return file;
}

std::vector<uint8_t> Real(const char* name, size_t zeros = 0) { return Padded(ReadSample(name), zeros); }

// Stamped transport packets with the stream mark at 215 and, when `again`, at 232.
std::vector<uint8_t> M2ts(std::string_view mark, bool again, size_t packets) {
  Layout file(packets * 192 + 400);
  for (size_t i = 0; i < packets; ++i) file.Bytes(i * 192 + 4, {0x47});
  file.Text(215, mark);
  if (again) file.Text(232, mark);
  return file;
}

// An ASF header object with a file properties object and two stream properties objects.
std::vector<uint8_t> Asf(std::string_view firstStream, std::string_view secondStream) {
  const auto guid = [](std::string_view text) { return text; };
  Layout file(3000);
  file.Text(0, "\x30\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9\x00\xaa\x00\x62\xce\x6c"sv).Le(16, 2000, 8).Le(24, 4, 4);
  file.Text(30, guid("\xa1\xdc\xab\x8c\x47\xa9\xcf\x11\x8e\xe4\x00\xc0\x0c\x20\x53\x65"sv)).Le(46, 104, 8);
  file.Le(70, 3000, 8);
  size_t at = 134;
  for (std::string_view stream : {firstStream, secondStream}) {
    file.Text(at, "\x91\x07\xdc\xb7\xb7\xa9\xcf\x11\x8e\xe6\x00\xc0\x0c\x20\x53\x65"sv).Le(at + 16, 50, 8);
    file.Text(at + 24, stream);
    at += 50;
  }
  return file;
}

const std::string_view kAudioStream = "\x40\x9e\x69\xf8\x4d\x5b\xcf\x11\xa8\xfd\x00\x80\x5f\x5c\x44\x2b"sv;
const std::string_view kVideoStream = "\xc0\xef\x19\xbc\x4d\x5b\xcf\x11\xa8\xfd\x00\x80\x5f\x5c\x44\x2b"sv;

std::vector<uint8_t> Swf(std::string_view signature, std::initializer_list<uint8_t> rectangle) {
  return Layout(1000).Text(0, signature).Bytes(3, {10}).Le(4, 1000, 4).Bytes(8, rectangle);
}

const ModuleCase kCases[] = {
    // The stream properties lie past the header probe: the plain extension.
    {"asf from ffmpeg", &file_hint_asf, [] { return Real("catalogue.wma"); }, "asf", 3744, {{24, 1}}},
    {"asf video then audio", &file_hint_asf, [] { return Asf(kVideoStream, kAudioStream); }, "wma", 3000, {{46, 20}}},
    {"asf audio then video", &file_hint_asf, [] { return Asf(kAudioStream, kVideoStream); }, "wmv", 3000, {{24, 3}}},
    // A stream refuses positions inside a stream of its own: other samples keep them apart in a scan.
    {"m2ts", &file_hint_m2ts, [] { return M2ts("HDMV", true, 10); }, "m2t", 1920, {{196, 0x48}}},
    {"mkv", &file_hint_mkv, [] { return Real("catalogue.mkv"); }, "mkv", 1367, {{40, 0x19}}},
    {"m2ts camcorder", &file_hint_m2ts, [] { return M2ts("SDVS", true, 10); }, "tod", 1920, {{4, 0}}},
    {"webm", &file_hint_mkv, [] { return Real("catalogue.webm"); }, "webm", 617, {{0x17, 0}}},
    {"mpg system stream", &file_hint_mpg, [] { return Real("catalogue.mpg", 16); }, "mpg", 2048, {{11, 0x32}}},
    {"m2ts other mark", &file_hint_m2ts, [] { return M2ts("HDPR", false, 10); }, "ts", 1920, {{196, 0}}},
    {"mpg dvd stream", &file_hint_mpg, [] { return Real("catalogue-dvd.mpg", 16); }, "mpg", 2048, {{4, 0x04}}},
    {"flv from ffmpeg", &file_hint_flv, [] { return Real("catalogue.flv", 16); }, "flv", 1920, {{8, 8}}},
    {"mxf from ffmpeg", &file_hint_mxf, [] { return Real("catalogue.mxf", 32); }, "mxf", 10809, {{13, 3}}},
    {"dv", &file_hint_dv, [] { return Dv(2, 0x3F, 120000); }, "dv", 240000, {{6, 'y'}}},
    {"dv pal frames", &file_hint_dv, [] { return Dv(2, 0xBF, 144000); }, "dv", 288000, {{2, 1}}},
    {"flv", &file_hint_flv, [] { return Flv(111); }, "flv", 343, {{4, 8}}},
    {"mxf short lengths", &file_hint_mxf, [] { return Mxf({0x58}, {0x58}); }, "mxf", 305, {{14, 3}}},
    {"mxf long lengths",
     &file_hint_mxf,
     [] {
       return Mxf({0x83, 0, 0, 0x58}, {0x82, 0, 0x58});
     },
     "mxf",
     307,
     {{13, 1}}},
    {"swf",
     &file_hint_swf,
     [] {
       return Swf("FWS", {0x40, 0x03, 0x20, 0x01, 0x90});
     },
     "swf",
     1000,
     {{9, 0x0B}}},
    {"swc",
     &file_hint_swf,
     [] {
       return Swf("CWS", {0x78, 0x9C});
     },
     "swc",
     1000,
     {{8, 0x79}}},
};

// QuickTime and RIFF are left out of the catalogue; a list of the module alone shows its checks.
const ModuleCase kUnlistedCases[] = {
    {"mp4", &file_hint_mov, [] { return Real("sample.mp4", 16); }, "mp4", 1372, {{3, 0x1D}}},
    {"mov", &file_hint_mov, [] { return Real("sample.mov", 16); }, "mov", 1327, {{3, 0x15}}},
    {"wav", &file_hint_riff, [] { return Real("sample.wav"); }, "wav", 1644, {{8, 'w'}}},
    {"avi", &file_hint_riff, [] { return Real("sample.avi"); }, "avi", 6348, {{11, '.'}}},
    {"aep",
     &file_hint_riff,
     [] { return Layout(600).Text(0, "RIFX").Be(4, 500, 4).Text(8, "Egg!"); },
     "aep",
     0,
     {{11, '?'}}},
};

class VideoModule : public testing::TestWithParam<ModuleCase> {};
class UnlistedVideoModule : public testing::TestWithParam<ModuleCase> {};
}  // namespace

std::span<const ModuleCase> VideoModuleCases() { return kCases; }

TEST(VideoModules, AllInTheCatalogueList) {
  ExpectListed(kCases, {});
  ExpectListed(kUnlistedCases, {&file_hint_mov, &file_hint_riff});
}

TEST_P(VideoModule, RecognisedSizedRefusedWhenBrokenAndShiftable) { CheckModuleCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Catalogue, VideoModule, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ModuleCase>& info) { return CaseName(info.param); });

// A tag whose previous-tag size disagrees with the tag before it: the file ends before it.
TEST(FlvModule, MismatchedPreviousTagSizeEndsTheFile) {
  EXPECT_EQ(SizeBehind(Flv(110), 0), 124u);
  EXPECT_EQ(SizeBehind(Flv(111), 0), 343u);
}

TEST_P(UnlistedVideoModule, RecognisedSizedRefusedWhenBrokenAndShiftable) {
  const file_hint* const alone[] = {GetParam().hint};
  CheckModuleCase(GetParam(), alone);
}

INSTANTIATE_TEST_SUITE_P(Alone, UnlistedVideoModule, testing::ValuesIn(kUnlistedCases),
                         [](const testing::TestParamInfo<ModuleCase>& info) { return CaseName(info.param); });

// Inside a current stream, a pack whose clock starts at zero begins another; a later pack does not.
TEST(MpgModule, OnlyAClockZeroPackStartsAStreamInsideAnother) {
  const std::vector<uint8_t> stream = ReadSample("catalogue-dvd.mpg");
  std::array<uint8_t, kScanProbeBytes> probe{};
  std::memcpy(probe.data(), stream.data(), probe.size());
  CFileOtherSupport bridge;
  bridge.LoadingFile();
  ASSERT_TRUE(bridge.GetComplexFileType(probe.data()));
  ASSERT_TRUE(is_match_of(&bridge.CurrentMatch(), file_hint_mpg));
  EXPECT_TRUE(bridge.GetComplexFileType(probe.data()));
  probe[8] = 0x0C;  // the clock's low bits no longer zero
  EXPECT_FALSE(bridge.GetComplexFileType(probe.data()) && is_match_of(&bridge.CurrentMatch(), file_hint_mpg));
}

// A Segment whose size has every value bit set is of unknown length: no size.
TEST(MkvModule, UnknownSegmentSizeGivesNoSize) {
  std::vector<uint8_t> file = ReadSample("catalogue.mkv");
  const uint8_t unknown[] = {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(file.data() + 44, unknown, sizeof unknown);
  EXPECT_EQ(Recognise(file).ext, "mkv");
  EXPECT_EQ(SizeBehind(file, 0), 0u);
}
