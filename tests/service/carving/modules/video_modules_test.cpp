// Video and container modules on samples crafted from their layouts.

#include "ModuleCase.h"

#include <gtest/gtest.h>

extern const file_hint file_hint_dv, file_hint_flv, file_hint_mxf, file_hint_swf;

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

std::vector<uint8_t> Swf(std::string_view signature, std::initializer_list<uint8_t> rectangle) {
  return Layout(1000).Text(0, signature).Bytes(3, {10}).Le(4, 1000, 4).Bytes(8, rectangle);
}

const ModuleCase kCases[] = {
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

class VideoModule : public testing::TestWithParam<ModuleCase> {};
}  // namespace

std::span<const ModuleCase> VideoModuleCases() { return kCases; }

TEST(VideoModules, AllInTheCatalogueList) { ExpectListed(kCases, {}); }

TEST_P(VideoModule, RecognisedSizedRefusedWhenBrokenAndShiftable) { CheckModuleCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Catalogue, VideoModule, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ModuleCase>& info) { return CaseName(info.param); });

// A tag whose previous-tag size disagrees with the tag before it: the file ends before it.
TEST(FlvModule, MismatchedPreviousTagSizeEndsTheFile) {
  EXPECT_EQ(SizeBehind(Flv(110), 0), 124u);
  EXPECT_EQ(SizeBehind(Flv(111), 0), 343u);
}
