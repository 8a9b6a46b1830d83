/*
 * Builds disk images in memory, writes them to temporary files and runs the deep scan over them,
 * then compares the start, size and extension of each file reported. Samples are laid at multiples
 * of the scan step. Some tests repeat the scan with a tiny read window, so that a text is cut by
 * window borders.
 */
#include "CDiskMappingPointer.h"
#include "CFileTextSupport.h"
#include "CarvingTestSupport.h"
#include "NSSuperRecover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {
// The window is passed to the engine as its read block size and the step as its scan block size.
constexpr int64_t kWindow = 65536;
constexpr int64_t kStep = 512;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct TextSample {
  size_t offset;
  std::string bytes;
  std::string ext;
};

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Each round of the two lines is 130 bytes, so Prose(30) gives 3900 bytes.
std::string Prose(int lines) {
  return Repeat(
      "The archive was copied twice before the old machine was given away,\n"
      "and nobody could later say which copy held the final version.\n",
      lines);
}

// The delegate, the types and both block sizes are set before DeepScan starts. The results are
// read as soon as it returns, and exactly one completion must have been reported by then.
std::vector<RecordedFile> Scan(const TempFile& disk, int64_t window, const TypeList& types) {
  RecordingDelegate delegate;
  NSSuperRecover engine;
  engine.setDelegate(&delegate);
  engine.initFileSupport(types);
  engine.SetScanBlockSize(kStep);
  engine.SetReadBlockSize(static_cast<int32_t>(window));
  engine.DeepScan(disk.Path(), 0, 0, 0);
  EXPECT_EQ(delegate.completions, 1);
  return delegate.Files();
}

// The order matters: the first test takes the RTF by its index, 4. The offsets spread the samples
// over the first two windows, with the last one starting 1536 bytes, or three steps, before the
// second window ends.
std::vector<TextSample> Samples() {
  const std::vector<uint8_t> rtf = ReadSample("libreoffice.rtf");
  return {
      {4096,
       "#!/bin/sh\n# rotate the logs\n" +
           Repeat("mv /var/log/app.log /var/log/app.log.old && touch /var/log/app.log\n", 12),
       "sh"},
      {16384 + 1024,
       "<!DOCTYPE html>\n<html lang=\"en\">\n<head><title>Report</title></head>\n<body>\n" +
           Repeat("<p>The recovered files are listed below, with their sizes.</p>\n", 12) +
           "</body>\n</html>",  // ends right after its closing tag
       "html"},
      {40960, "date;disk;files\n" + Repeat("2026-12-14;sda;1234\n", 30), "csv"},
      {kWindow + 2048,
       "#include <stdio.h>\n#include <stdlib.h>\n\n" +
           Repeat("static int add(int a, int b) { return a + b; } /* sums */\n", 12) +
           "int main(void) { return add(1, 2) == 3 ? 0 : 1; }\n",
       "c"},
      {kWindow + 20480, std::string(rtf.begin(), rtf.end()), "rtf"},
      {2 * kWindow - 1536, Prose(6), "txt"},
  };
}

TEST(TextScan, FindsEachTextFileWithItsSizeAndKind) {
  std::vector<uint8_t> image = RandomBytes(4 * kWindow, 21);
  for (size_t i = 0; i < image.size(); ++i)
    if (image[i] < 0x20) image[i] = 0;  // filler that never reads as text for long
  const std::vector<TextSample> samples = Samples();
  for (const TextSample& s : samples) LayAt(image, s.offset, std::vector<uint8_t>(s.bytes.begin(), s.bytes.end()));
  TempFile disk(image);

  // Each once: the later steps of a text are not files of their own.
  const std::vector<RecordedFile> files =
      Scan(disk, kWindow, std::vector<std::string>{"FILE_TYPE_TEXT", "FILE_TYPE_COMMON"});
  // The equal count, together with finding every sample by its offset below, rules out extra
  // files.
  EXPECT_EQ(files.size(), samples.size());
  for (const TextSample& s : samples) {
    const auto found =
        std::find_if(files.begin(), files.end(), [&](const RecordedFile& f) { return f.start == s.offset; });
    ASSERT_NE(found, files.end()) << s.ext;
    EXPECT_EQ(found->ext, s.ext);
    EXPECT_EQ(found->size, s.bytes.size()) << s.ext;
  }

  // The RTF's preview is its plain text.
  const TextSample& rtf = samples[4];
  CDiskMappingPointer reader(disk.Path(), 0, 0, 0, kWindow, kStep);
  ASSERT_TRUE(reader.SetDiskPointer(static_cast<int64_t>(rtf.offset)));
  std::vector<uint8_t> data(rtf.bytes.size());
  reader.CopyBytes(static_cast<int64_t>(rtf.offset), data.data(), data.size());
  // The buffer works both ways: it carries the extension in and the preview out. It is passed by
  // address and released here with delete[], whatever it points to after the call.
  auto* buffer = new unsigned char[4096]();
  std::strcpy(reinterpret_cast<char*>(buffer), "rtf");
  unsigned int length = 4096;
  ASSERT_TRUE(CFileTextSupport().GetPreviewData(data.data(), static_cast<long long>(data.size()), &buffer, &length));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)).rfind("Recovery report\nFirst paragraph", 0), 0u);
  delete[] buffer;
}

// A text over many steps, within one window and across several, is one file.
TEST(TextScan, ReportsATextOnceWithItsExactSize) {
  const std::string text = Prose(30);
  std::vector<uint8_t> image(kWindow, 0);
  LayAt(image, 1024, Bytes(text));
  TempFile disk(image);
  // The larger window holds the whole image. With the smaller one, 1024 bytes, the text from 1024
  // to 4924 lies across four windows and must still come out as one file.
  for (const int64_t window : {kWindow, 2 * kStep})
    EXPECT_EQ(Scan(disk, window, std::nullopt), (std::vector<RecordedFile>{{1024, text.size(), "txt"}})) << window;
}

// A file whose content reads as text, then a text: the content is no file of its own, and the
// text after the file is found.
TEST(TextScan, ReportsAFileAndTheTextAfterItOnceEach) {
  const std::string text = Prose(8);
  for (const auto& [sample, ext] : {std::pair{"stored-text.zip", "zip"}, std::pair{"sample.jpg", "jpg"}}) {
    const std::vector<uint8_t> file = ReadSample(sample);
    // Rounds the file's size down to a step and adds two. A file of 1300 bytes puts the text at (2
    // + 2) * 512 = 2048, so more than one step of zeros always separates the two.
    const size_t textAt = (file.size() / kStep + 2) * kStep;
    std::vector<uint8_t> image(kWindow, 0);
    LayAt(image, 0, file);
    LayAt(image, textAt, Bytes(text));
    TempFile disk(image);
    for (const int64_t window : {kWindow, 2 * kStep}) {
      const std::vector<RecordedFile> want = {{0, file.size(), ext}, {textAt, text.size(), "txt"}};
      // Comparing the whole list also fails on an extra entry or a different order.
      EXPECT_EQ(Scan(disk, window, std::nullopt), want) << sample << " " << window;
    }
  }
}
}  // namespace
