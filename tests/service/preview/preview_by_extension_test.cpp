// The preview a found file gets by its extension, from the format tables and the handlers'
// preview entry points, on the committed samples.
#include <gtest/gtest.h>

#include <string>

#include "CarvingTestSupport.h"
#include "NSFilePreview.h"
#include "NSFilePreviewFormat.h"
#include "PreviewText.h"

namespace {

// What one preview request handed to its reply. The call count lets a test tell an answer with
// nothing in it from no answer, or from a reply called twice.
struct Answer {
  FilePreviewImage image;
  FilePreviewText text;
  int calls = 0;
};

// The reply writes into a local by reference, so this works only when GetPreviewData answers
// before it returns. A later reply would be missed here and would write to a variable already
// gone.
Answer PreviewOf(const std::vector<uint8_t>& data, const std::string& ext) {
  NSFilePreview preview;
  Answer answer;
  preview.GetPreviewData(data, ext, [&](FilePreviewImage image, FilePreviewText text) {
    answer.image = std::move(image);
    answer.text = std::move(text);
    ++answer.calls;
  });
  return answer;
}

// The tables do no case folding: ".jpg" is in them and ".JPG" is not, so a caller has to lower the
// extension first. A thumbnail needs neither an image nor a text preview, as ".zip" and ".mp3"
// show.
TEST(FilePreviewFormat, ThumbnailAndKindTablesAnswerByExactLowerCaseExtension) {
  const NSFilePreviewFormat& format = NSFilePreviewFormat::shareInstance();
  const struct {
    const char* ext;
    bool thumbnail;
    bool image;
    bool text;
  } cases[] = {
      {".txt", true, false, true},   {".zip", true, false, false},  {".mp3", true, false, false},
      {".rtf", true, false, true},   {".jpg", true, true, false},   {".JPG", false, false, false},
      {".mp4", false, false, false}, {".wav", false, false, false}, {".exe", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format.isThumbnailPreview(c.ext), c.thumbnail) << c.ext;
    EXPECT_EQ(format.isPreviewImage(c.ext), c.image) << c.ext;
    EXPECT_EQ(format.isPreviewText(c.ext), c.text) << c.ext;
  }
  EXPECT_TRUE(format.isPreviewVideo(".mov"));
  EXPECT_TRUE(format.isPreviewAudio(".amr"));
  // These sizes pin the tables: adding or removing an extension means changing the number here
  // too.
  EXPECT_EQ(format.PreviewFile_Image.size(), 22u);
  EXPECT_EQ(format.PreviewFile_Text.size(), 32u);
  EXPECT_EQ(format.PreviewFile_Audio.size(), 24u);
}

// Without a dot the whole name comes back lowered, so "README" gives "readme" and not an empty
// suffix.
TEST(FilePreview, SuffixIsTheLastDotOnInLowerCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"Photo.JPG", ".jpg"}, {"archive.tar.gz", ".gz"}, {"README", "readme"}, {"", ""}, {"name.", "."}};
  for (const auto& [name, suffix] : cases) EXPECT_EQ(NSFilePreview::Suffix(name), suffix) << name;
}

TEST(FilePreview, ImagesAndCameraRawComeBackAsTheyAre) {
  const std::vector<uint8_t> jpeg = ReadSample("sample.jpg");
  // The same JPEG bytes go in under every extension, so ".png" and ".nef" show that the extension
  // picks the path and the content is passed on unchecked. Upper case is accepted here, unlike in
  // the tables.
  for (const char* ext : {".jpg", ".JPG", ".png", ".nef", ".NEF"}) {
    const Answer answer = PreviewOf(jpeg, ext);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.image, jpeg) << ext;
    EXPECT_FALSE(answer.text) << ext;
  }
}

TEST(FilePreview, ArchiveListNamesTheEntries) {
  for (const char* ext : {".zip", ".jar"}) {
    const Answer answer = PreviewOf(ReadSample("sample.zip"), ext);
    EXPECT_FALSE(answer.image);
    ASSERT_TRUE(answer.text) << ext;
    EXPECT_NE(answer.text->find("numbers.txt"), std::string::npos) << *answer.text;
    EXPECT_NE(answer.text->find("pictures"), std::string::npos) << *answer.text;
  }
  const Answer cab = PreviewOf(ReadSample("sample.cab"), ".cab");
  ASSERT_TRUE(cab.text);
  EXPECT_FALSE(cab.text->empty());
}

TEST(FilePreview, ArchiveThatIsNoArchiveHasNoList) {
  // Bytes that cannot be listed must still bring one reply, with both parts empty.
  const Answer answer = PreviewOf(RandomBytes(4096, 7), ".zip");
  EXPECT_EQ(answer.calls, 1);
  EXPECT_FALSE(answer.image);
  EXPECT_FALSE(answer.text);
}

TEST(FilePreview, ExtensionsWithoutPreviewAnswerNothing) {
  // ".mp3" and ".dwg" answer nothing while their handlers give no preview in this build or for
  // these bytes; the others have no preview at all.
  for (const char* ext : {".exe", ".mp4", ".wav", "readme", ".mp3", ".dwg"}) {
    const Answer answer = PreviewOf(RandomBytes(512, 3), ext);
    EXPECT_EQ(answer.calls, 1) << ext;
    EXPECT_FALSE(answer.image) << ext;
    EXPECT_FALSE(answer.text) << ext;
  }
}

TEST(FilePreview, TextFilesBecomeTextWithAStatedFallbackForOtherEncodings) {
  const struct {
    // A NUL after the first byte ends the text, so a, b, NUL, c gives "ab". In the Latin-1
    // fallback each byte becomes one character: 0xC0 turns into C3 80 and 0xAF into C2 AF. No
    // bytes give no text at all, not an empty string.
    std::vector<uint8_t> bytes;
    std::optional<std::string> text;
  } cases[] = {
      {{'a', 'b', 'c'}, "abc"},
      {{'a', 'b', 0, 'c'}, "ab"},
      {{0, 'h', 0xC3, 0xA9}, std::string("\0h\xC3\xA9", 4)},  // starts with NUL: the whole UTF-8 text
      {{'c', 'a', 'f', 0xE9}, "caf\xC3\xA9"},                 // not UTF-8: read as Latin-1
      {{0xC0, 0xAF}, "\xC3\x80\xC2\xAF"},                     // an overlong form is not UTF-8
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    const Answer answer = PreviewOf(c.bytes, ".txt");
    EXPECT_FALSE(answer.image);
    EXPECT_EQ(answer.text, c.text);
  }
}

}  // namespace
