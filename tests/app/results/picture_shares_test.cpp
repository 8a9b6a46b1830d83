// A picture's fit goes to the share its decode needs: a reader that sees from the header that its
// decode surely needs more than its share says so at once, without decoding, and the picture is
// tried next in the smallest share that holds that, or is too large when none does. Pictures whose
// decode holds little of them (a progressive JPEG's tile from its DC coefficients, a PNG read in
// rows) are drawn in their first share, as ever.
#include "LargePictures.h"
#include "PictureReaderLimits.h"
#include "PictureReaderRun.h"
#include "PicturesOfEveryFormat.h"
#include "PreviewPicture.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// A GIF of one pixel on a logical screen of `width` x `height`: both decoders draw it whole on the
// screen, four bytes a pixel, whatever its few bytes.
std::vector<uint8_t> GifOnScreen(uint16_t width, uint16_t height) {
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
  gif.insert(gif.end(), {uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8)});
  // A table of two colours, black and white.
  gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});
  // One 1 x 1 frame at the corner: LZW of two-bit codes, clear, colour 0, end.
  gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B});
  return gif;
}

// A large picture written by a maker of LargePictures.h, read back whole.
std::vector<uint8_t> Written(bool (*write)(const std::string&, uint32_t, uint32_t), uint32_t width, uint32_t height) {
  const int fd = memfd_create("picture", 0);
  if (fd < 0) return {};
  std::vector<uint8_t> bytes;
  if (write("/proc/self/fd/" + std::to_string(fd), width, height)) {
    bytes.resize(static_cast<size_t>(lseek(fd, 0, SEEK_END)));
    if (pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) bytes.clear();
  }
  close(fd);
  return bytes;
}

struct Try {
  uint64_t shareBytes;
  PictureReaderEnd end;
  uint64_t neededBytes;
};

// Every reader's run of the fits, in order, with the share it was given and how it ended.
class RecordedTries {
 public:
  RecordedTries() : kept_(CurrentPictureReaderRun()) {
    CurrentPictureReaderRun() = [this](const PictureReaderRequest& request, const PictureByteReader& read) {
      PictureReaderAnswer answer = kept_(request, read);
      tries.push_back({request.limits.memoryBytes, answer.end, answer.neededBytes});
      return answer;
    };
  }
  ~RecordedTries() { CurrentPictureReaderRun() = kept_; }
  std::vector<Try> tries;

 private:
  PictureReaderRun kept_;
};

struct ShareCase {
  const char* label;
  std::vector<uint8_t> bytes;
  PictureShownIn shownIn;
  QSize room;
  std::vector<uint64_t> sharesMiB;  // the shares tried, in order
  bool drawn;                       // else too large
};

TEST(PictureShares, AFitGoesToTheShareItsDecodeNeeds) {
  const QSize tile(160, 120), window(1600, 1200);
  // 343 MiB of coefficients, which libjpeg keeps whole at any scale but an eighth.
  const std::vector<uint8_t> progressive = Written(WriteProgressiveJpeg444, 9488, 6324);
  const ShareCase cases[] = {
      // 187 MiB whole: past a tile's 128, within a window's 256.
      {"a gif of 49 megapixels", GifOnScreen(7000, 7000), PictureShownIn::tile, tile, {128, 256}, true},
      // 309 MiB whole: the window's share passed by for the large one (Qt's reader draws it, ours
      // holds no more than 64 megapixels).
      {"a gif of 81 megapixels", GifOnScreen(9000, 9000), PictureShownIn::tile, tile, {128, 448}, true},
      // 137 MiB at four bytes a pixel, which Qt's reader holds a picture to against its limit:
      // refused there at a tile's, drawn within a window's share.
      {"a bmp of 8-bit runs of 36 megapixels", RunLengthBmp(6000, 6000, 8), PictureShownIn::tile, tile,
       {128, 256}, true},
      // Read at a quarter in a window: past the window's share, within the large one.
      {"a progressive jpeg of 60 megapixels in a window", progressive, PictureShownIn::window, window, {256, 448},
       true},
      // Its tile read at an eighth from its DC coefficients alone.
      {"a progressive jpeg of 60 megapixels in a tile", progressive, PictureShownIn::tile, tile, {128}, true},
      // 183 MiB whole, read in rows.
      {"a png of 48 megapixels", Written(WriteLargePng, 8000, 6000), PictureShownIn::tile, tile, {128},
       true},
  };
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_FALSE(c.bytes.empty());
    RecordedTries recorded;
    const FittedPicture fitted = DecodePictureToFit(c.bytes, c.room, kTileDecodeWait, 0, c.shownIn);
    EXPECT_EQ(!fitted.picture.isNull(), c.drawn);
    EXPECT_EQ(fitted.tooLarge, !c.drawn);
    ASSERT_EQ(recorded.tries.size(), c.sharesMiB.size());
    for (size_t k = 0; k < recorded.tries.size(); ++k) {
      const Try& tried = recorded.tries[k];
      EXPECT_EQ(tried.shareBytes, c.sharesMiB[k] * kMiB) << "try " << k;
      const bool last = k + 1 == recorded.tries.size();
      if (last && c.drawn) {
        EXPECT_EQ(tried.end, PictureReaderEnd::answered);
        continue;
      }
      // Each try but the drawing one was answered before a decode, with what the decode needs.
      EXPECT_EQ(tried.end, PictureReaderEnd::outOfMemory) << "try " << k;
      EXPECT_GT(tried.neededBytes, tried.shareBytes) << "try " << k;
      if (!last) {
        EXPECT_LE(tried.neededBytes, recorded.tries[k + 1].shareBytes) << "try " << k;
      }
    }
  }
}

// The shares a fit is tried in, with readers that need `needMiB` and say so before they decode, or
// run out of memory decoding without a word: a share that does not hold what they said is passed
// by, and none past the large one is tried.
TEST(PictureShares, ASharePastWhatTheReaderSaidItNeedsIsNotTried) {
  struct NeedCase {
    const char* label;
    PictureShownIn shownIn;
    uint64_t needMiB;
    bool said;
    std::vector<uint64_t> sharesMiB;
    bool drawn;
  };
  const NeedCase cases[] = {
      {"a tile's, said within the large share", PictureShownIn::tile, 300, true, {128, 448}, true},
      {"a tile's, said past the large share", PictureShownIn::tile, 600, true, {128}, false},
      {"a window's, said past the large share", PictureShownIn::window, 600, true, {256}, false},
      {"a tile's, unsaid", PictureShownIn::tile, 300, false, {128, 256, 448}, true},
      {"a tile's, unsaid past the large share", PictureShownIn::tile, 600, false, {128, 256, 448}, false},
  };
  const std::vector<uint8_t> bytes = GifOnScreen(1, 1);
  for (const NeedCase& c : cases) {
    SCOPED_TRACE(c.label);
    const PictureReaderRun kept = CurrentPictureReaderRun();
    CurrentPictureReaderRun() = [&c](const PictureReaderRequest& request, const PictureByteReader&) {
      PictureReaderAnswer answer;
      if (request.limits.memoryBytes < c.needMiB * kMiB) {
        answer.end = PictureReaderEnd::outOfMemory;
        answer.verdict = PictureVerdict::tooLarge;
        answer.neededBytes = c.said ? c.needMiB * kMiB : 0;
        return answer;
      }
      answer.end = PictureReaderEnd::answered;
      answer.verdict = PictureVerdict::draw;
      answer.shownWidth = answer.shownHeight = 1;
      answer.bytes.assign(4, 0xFF);
      return answer;
    };
    RecordedTries recorded;
    const FittedPicture fitted = DecodePictureToFit(bytes, QSize(160, 120), kTileDecodeWait, 0, c.shownIn);
    CurrentPictureReaderRun() = kept;
    EXPECT_EQ(!fitted.picture.isNull(), c.drawn);
    EXPECT_EQ(fitted.tooLarge, !c.drawn);
    std::vector<uint64_t> tried;
    for (const Try& t : recorded.tries) tried.push_back(t.shareBytes / kMiB);
    EXPECT_EQ(tried, c.sharesMiB);
  }
}

}  // namespace
