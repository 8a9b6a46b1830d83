// The service's judgement of a found picture costs at most the judge task's total read, whatever
// the file makes its reader walk: a GIF of a screen too large to show whose frame lies behind
// 60 MB of comment blocks is judged from a few mebibytes the service served, not from its blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "FoundPicture.h"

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
  const PictureReaderAnswer judged = JudgeFoundPicture(read, kGifBytes);
  ASSERT_NE(judged.end, PictureReaderEnd::notStarted) << "the reader program did not start";
  // Its frame lies past what a judgement may read: judged at its worst.
  EXPECT_EQ(judged.verdict, PictureVerdict::tooLarge);
  EXPECT_LE(served.load(), 4ull << 20);
  // What is sent of it is its header, a mebibyte at most, never its blocks.
  const PictureToSend send = PartToSend(judged, kGifBytes);
  EXPECT_EQ(send.part, PictureToSend::Part::header);
  EXPECT_LE(send.bytes, 1ull << 20);
}

}  // namespace
