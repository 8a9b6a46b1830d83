// The service's judgement of a found picture costs at most the judge task's total read, whatever
// the file makes its reader walk: a GIF of a screen too large to show whose frame lies behind
// 60 MB of comment blocks is judged from a few mebibytes the service served, not from its blocks;
// and no pattern of reads makes the volume read more than a few times that total.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "FileBytesAt.h"
#include "FoundPicture.h"
#include "PictureReaderLimits.h"

namespace {

constexpr uint64_t kGifBytes = 64ull << 20;

// GIF89a of 30000 x 30000, no colour table, then one comment extension of 255-byte blocks that
// runs to the file's end: made byte by byte as asked, never held.
uint8_t GifByteAt(uint64_t offset) {
  static const uint8_t head[] = {'G', 'I', 'F', '8', '9', 'a', 0x30, 0x75, 0x30, 0x75, 0x00, 0x00, 0x00, 0x21, 0xFE};
  if (offset < sizeof head) return head[offset];
  return (offset - sizeof head) % 256 == 0 ? 255 : 'c';
}

TEST(FoundPicture, AJudgementReadsNoMoreThanItsTotalWhateverTheBlocksSay) {
  std::atomic<uint64_t> served{0};
  const PictureByteReader read = [&](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
    if (offset >= kGifBytes) return 0;
    const uint64_t count = std::min(length, kGifBytes - offset);
    for (uint64_t k = 0; k < count; ++k) into[k] = GifByteAt(offset + k);
    served += count;
    return count;
  };
  const PictureReaderAnswer judged = JudgeFoundPicture(read, kGifBytes, kFileBlockBytes);
  ASSERT_NE(judged.end, PictureReaderEnd::notStarted) << "the reader program did not start";
  // Its frame lies past what a judgement may read: judged at its worst.
  EXPECT_EQ(judged.verdict, PictureVerdict::tooLarge);
  EXPECT_LE(served.load(), 4ull << 20);
  // What is sent of it is its header, a mebibyte at most, never its blocks.
  const PictureToSend send = PartToSend(judged, kGifBytes);
  EXPECT_EQ(send.part, PictureToSend::Part::header);
  EXPECT_LE(send.bytes, 1ull << 20);
}

// A reader that reads a byte at a time without end (the reader tests' stand-in), at offsets spread
// over the file or at its two ends in turn, from a volume's file read in blocks with the last one
// kept: each read costs the volume a block, and the reader is ended once those blocks come to
// three times what it may read, however few bytes it was given.
TEST(FoundPicture, NoPatternOfReadsMakesTheServiceReadMoreThanFourTimesTheTotal) {
  constexpr uint64_t kFileBytes = 256ull << 20;
  const struct {
    const char* name;
    int64_t standIn;
  } cases[] = {{"spread", 20}, {"alternating", 21}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<uint64_t> volumeRead{0};
    const FileBytesAt read = KeepingLastBlock(kFileBytes, kFileBlockBytes, [&](uint64_t, uint8_t* into) {
      volumeRead += kFileBlockBytes;
      std::memset(into, 0x5A, kFileBlockBytes);
      return true;
    });
    PictureReaderRequest request;
    request.task = PictureReaderTask::judge;
    request.size = kFileBytes;
    request.aimKB = c.standIn;
    request.limits = picture_reader_limits::Judge();
    request.readBlockBytes = kFileBlockBytes;
    const PictureReaderAnswer answer = ReadInPictureReader(request, read, STAND_IN_READER);
    EXPECT_EQ(answer.end, PictureReaderEnd::tooManyReads);
    EXPECT_EQ(answer.verdict, PictureVerdict::tooLarge);
    EXPECT_GT(volumeRead.load(), 0u);
    EXPECT_LE(volumeRead.load(), 4 * request.limits.mostReadBytes);
  }
}

}  // namespace
