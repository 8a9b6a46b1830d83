/*
 * Lays text samples on a temporary disk image and checks what CFileTextSupport makes of them:
 * accepted or not, extension, size, preview and thumbnail. Size is the common path: it puts
 * filler, sample and zeros into one image, moves a disk reader to the sample and asks a handler
 * for the raw file info. Recognised skips the disk and hands a bare probe to the handler's own
 * first-line test. Preview and the thumbnail test cover the two ways text is returned, one into a
 * caller's buffer and one into a buffer the handler allocates.
 */
#include "CDiskMappingPointer.h"
#include "CFileTextSupport.h"
#include "CarvingTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {
// Half of this is 32768 bytes, far above the longest sample sized with it, so the half-window cap
// tested below with 16384 never shows in those cases.
constexpr int64_t kWindow = 65536;

// A size of 0 or an empty ext means the handler did not set the matching flag, since Size copies a
// field only when its flag is present.
struct Outcome {
  bool accepted = false;
  uint64_t size = 0;
  std::string ext;
};

// Sizes the bytes behind an unaligned prefix of random filler, followed by a zero byte.
Outcome Size(const std::string& file, int64_t window = kWindow, size_t prefix = 777) {
  // The default prefix of 777 is 512 + 265, so the sample starts in the middle of a 512-byte
  // block.
  std::vector<uint8_t> image = RandomBytes(prefix, 5);
  image.insert(image.end(), file.begin(), file.end());
  // The zeros end the text: without them the last line of a sample would run to the end of the
  // image and leave nothing to stop the size.
  image.resize(image.size() + 4096, 0);
  TempFile disk(image);
  CDiskMappingPointer reader(disk.Path(), 0, 0, 0, window, 512);
  EXPECT_TRUE(reader.SetDiskPointer(static_cast<int64_t>(prefix)));
  CFileTextSupport handler;
  handler.SetScanWindow(window);
  SUPERREC_FILEINFO info{};
  Outcome out;
  // Acceptance takes three things together: a true return, FLAG_VALID, and bValid itself.
  out.accepted = handler.GetRawFileInfo(reader, &info) && (info.bFlags & FLAG_VALID) && info.bValid;
  if (info.bFlags & FLAG_SIZE) out.size = info.llFileSize;
  if (info.bFlags & FLAG_EXT) out.ext = info.szExtName;
  return out;
}

bool Recognised(const std::string& head) {
  uint8_t probe[kScanProbeBytes] = {};
  // Copies by length, so a zero byte inside head reaches the probe. A head shorter than the probe
  // is padded with zeros, a longer one is cut.
  std::memcpy(probe, head.data(), std::min(head.size(), sizeof probe));
  return CFileTextSupport().GetComplexFileType(probe);
}

std::string Lines(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

// Three plain lines of 67, 65 and 66 bytes, 198 in all, with no markup, separators or keywords
// that would name another kind.
const std::string kProse =
    "It was late in the evening when the disk finally stopped spinning.\n"
    "Nobody in the office remembered where the backups had been kept,\n"
    "so the old notes were read again, slowly, one page after another.\n";

struct FirstLine {
  std::string file;
  std::optional<std::string> ext;  // none: declined
};

class TextFirstLines : public ::testing::TestWithParam<FirstLine> {};

// An accepted sample must be sized to its full length, so a row with an extension cannot hold a
// zero byte before its end.
TEST_P(TextFirstLines, NameTheKind) {
  const FirstLine& c = GetParam();
  const Outcome out = Size(c.file);
  EXPECT_EQ(out.accepted, c.ext.has_value()) << c.file.substr(0, 40);
  if (c.ext) {
    EXPECT_EQ(out.ext, *c.ext);
    EXPECT_EQ(out.size, c.file.size());
  }
}

// Rows with a zero byte pass an explicit length, because a plain literal would end there. The two
// separator rows differ in one line: twelve equal lines give csv, while 4 + 1 + 7 lines with one
// separator missing in the fifth give txt. A single tag after 198 bytes of prose is enough for
// html. The 300-byte row swaps its first 30 letters for prose, which brings in varied letters but
// no line feed, so the missing line feed is what declines it.
INSTANTIATE_TEST_SUITE_P(
    Table, TextFirstLines,
    ::testing::Values(
        FirstLine{"#!/bin/sh\nset -eu\ncd \"$(dirname \"$0\")\"\nexec ./run --verbose \"$@\"\n", "sh"},
        FirstLine{std::string("#!/bin/sh\0\n", 11), std::nullopt},
        FirstLine{"#!/usr/bin/env python3\nimport sys\nprint(sys.argv)\n", "py"},
        FirstLine{"#!/usr/bin/perl /opt/python/wrap\nprint \"hi\\n\";\n", "py"},  // the later name wins
        FirstLine{"#EXTM3U\n#EXTINF:123,Artist - Title\n/music/track01.mp3\n", "m3u"},
        FirstLine{"-- MySQL dump 10.13  Distrib 8.0.36\n--\n-- Host: localhost\nCREATE TABLE t (id int);\n", "sql"},
        FirstLine{"REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Example]\r\n\"Value\"=\"1\"\r\n", "reg"},
        FirstLine{"[InternetShortcut]\r\nURL=https://example.org/\r\n", "url"},
        FirstLine{"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n\\f0\\fs24 Hello\\par\n}", "rtf"},
        FirstLine{"@ECHO OFF\r\nrem build everything\r\nmsbuild all.sln\r\n", "bat"},
        FirstLine{std::string("@echo off\0", 10), std::nullopt},
        FirstLine{"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Example\r\nEND:VCARD\r\n", "vcf"},
        FirstLine{"rem a batch file\r\ncopy a b\r\n", "bat"}, FirstLine{"<?php\necho 'hello';\n?>\n", "php"},
        FirstLine{"[autorun]\nopen=setup.exe\nicon=setup.ico\n", "inf"},
        FirstLine{"[Settings]\nname=value\nother=thing\nthird=one more value here\n", "ini"},
        FirstLine{Lines("id;name;size\n", 12), "csv"},
        FirstLine{Lines("id;name;size\n", 4) + "id;name\n" + Lines("id;name;size\n", 7), "txt"},
        FirstLine{"\\documentclass{article}\n\\begin{document}\nHello\n\\end{document}\n", "tex"},
        FirstLine{"#include <stdio.h>\nint main(void) { return 0; }\n", "c"},
        FirstLine{"<html><body><p>Hello there</p></body></html>\n", "html"},
        FirstLine{"public class Main {\n  private static int x;\n}\n", "java"},
        FirstLine{"/* a header */\n#pragma once\nint f(void);\nint g(void);\n", "h"},
        FirstLine{"{\"name\": \"value\", \"list\": [1, 2, 3],\n \"other\": true}\n", "json"}, FirstLine{kProse, "txt"},
        FirstLine{kProse + "<br>", "html"},
        FirstLine{std::string(120, 'a') + "\n", std::nullopt},                                // one letter: not text
        FirstLine{"short\n", std::nullopt},                                                   // under ten characters
        FirstLine{std::string(300, 'x').replace(0, 30, kProse.substr(0, 30)), std::nullopt},  // no line feed
        FirstLine{"<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n<rdf:RDF>\n", std::nullopt}));     // embedded metadata

// This test is narrower than the sizing path: prose and an env line are refused here, though the
// table above accepts such files through GetRawFileInfo.
TEST(TextHandler, OwnTestTakesKnownFirstLinesOnly) {
  EXPECT_TRUE(Recognised("#!/bin/bash\necho"));
  EXPECT_TRUE(Recognised("{\\rtf1\\ansi"));
  EXPECT_FALSE(Recognised(std::string("#!/bin/bash\0", 12)));
  EXPECT_FALSE(Recognised("Just some prose\n"));
  EXPECT_FALSE(Recognised("#!/usr/bin/env python\n"));
}

// The first line counts the bytes after itself: 1234 plus the 5 bytes of "1234\n" is 1239. The
// sample is only 52 bytes long, so the size can't come from scanning for its end.
TEST(TextHandler, AppleMailIsSizedByItsCount) {
  const Outcome out = Size("1234\nReturn-Path: <a@example.org>\nSubject: hi\n\nbody\n");
  EXPECT_EQ(out.ext, "emlx");
  EXPECT_EQ(out.size, 1239u);
}

// 200 copies of 198 bytes are 39600, well past the window of 16384. The size is 16384 / 2 - 1 =
// 8191, and the text is still accepted.
TEST(TextHandler, SizeStopsAtHalfTheWindow) {
  const std::string big = Lines(kProse, 200);  // about 40 KB
  const Outcome out = Size(big, 16384);
  EXPECT_TRUE(out.accepted);
  EXPECT_EQ(out.size, 8191u);
}

// Two mark bytes and twelve 2-byte units make 26. Stopping at the first single zero byte would
// give 3, as the upper half of 'H' is already zero.
TEST(TextHandler, Utf16TextIsSizedToItsZeroUnit) {
  std::string utf16 = "\xFF\xFE";
  // The braces build a string of two characters, c and a zero; parentheses would select the
  // count-and-character constructor.
  for (char c : std::string("Hello\nworld\n")) utf16 += std::string{c, '\0'};
  const Outcome out = Size(utf16);
  EXPECT_EQ(out.size, utf16.size());
}

// The buffer works both ways: it goes in holding the extension as a C string, which selects the
// conversion, and comes back holding the text.
std::string Preview(const std::string& file, const char* ext) {
  auto* buffer = new unsigned char[4096];
  std::memset(buffer, 0, 4096);
  std::strcpy(reinterpret_cast<char*>(buffer), ext);
  unsigned int length = 4096;
  std::string data = file;
  const bool ok = CFileTextSupport().GetPreviewData(data.data(), static_cast<long long>(data.size()), &buffer, &length);
  std::string text = ok ? reinterpret_cast<char*>(buffer) : "<refused>";
  delete[] buffer;
  return text;
}

// The extension decides, not the bytes: the same kind of RTF opening is converted under rtf and
// kept raw under txt. 5000 letters come back as 4095, leaving one byte of the 4096 for the
// terminator. UTF-16 bytes pass through unchanged, so reading them as a C string stops at the zero
// half of 'h'.
TEST(TextHandler, PreviewsGiveTheText) {
  EXPECT_EQ(Preview("{\\rtf1 {\\fonttbl{\\f0 Arial;}}  First\\par Second\\par }", "rtf"), "First\nSecond");
  EXPECT_EQ(Preview("plain words\n", "txt"), "plain words\n");
  EXPECT_EQ(Preview("{\\rtf1 raw braces kept", "txt"), "{\\rtf1 raw braces kept");
  EXPECT_EQ(Preview("not rtf at all", "rtf"), "not rtf at all");  // a failed conversion shows the bytes
  EXPECT_EQ(Preview(std::string(5000, 'z'), "txt"), std::string(4095, 'z'));
  EXPECT_EQ(Preview(std::string("\xFF\xFEh\0i\0", 6), "txt"), "\xFF\xFEh");

  unsigned char* none = nullptr;
  unsigned int length = 4096;
  char data[] = "x";
  EXPECT_FALSE(CFileTextSupport().GetPreviewData(data, 1, &none, &length));
}

// Here the handler allocates the buffer and the caller frees it with delete[]. The incoming length
// of 1 is overwritten with 4096, and comparing as a C string needs a zero right after the text.
TEST(TextHandler, ThumbnailReadsTheTextFromTheDevice) {
  std::vector<uint8_t> image = RandomBytes(1024, 3);
  const std::string text = kProse;
  image.insert(image.end(), text.begin(), text.end());
  image.resize(8192, 0);
  TempFile disk(image);
  CDiskMappingPointer reader(disk.Path(), 0, 0, 0, kWindow, 512);
  ASSERT_TRUE(reader.SetDiskPointer(1024));
  unsigned char* buffer = nullptr;
  unsigned int length = 1;
  ASSERT_TRUE(CFileTextSupport().GetThumbnailData(reader, static_cast<long long>(text.size()), &buffer, &length));
  EXPECT_EQ(length, 4096u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), text);
  delete[] buffer;
}
}  // namespace
