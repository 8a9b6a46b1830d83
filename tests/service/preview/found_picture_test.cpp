// The service's judgement of a found picture costs at most the judge task's total read, whatever
// the file makes its reader walk: a GIF of a screen too large to show whose frame lies behind
// 60 MB of comment blocks is judged from a few mebibytes the service served, not from its blocks;
// no pattern of reads makes the volume read more than the record once and a few mebibytes; and a
// picture whose end is not found is sent no further than a picture of its sides reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "FileBytesAt.h"
#include "FoundPicture.h"
#include "PictureReaderLimits.h"
#include "PicturesOfEveryFormat.h"

#include <QImage>
#include <QRandomGenerator>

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
  // Its header share, and the run its reader read ahead past it.
  EXPECT_LE(served.load(), (4ull << 20) + (1ull << 20));
  // What is sent of it is its header, a mebibyte at most, never its blocks.
  const PictureToSend send = PartToSend(judged, kGifBytes);
  EXPECT_EQ(send.part, PictureToSend::Part::header);
  EXPECT_LE(send.bytes, 1ull << 20);
}

// A reader that reads a byte at a time without end (the reader tests' stand-in), at offsets spread
// over a carved record of 256 MiB or at its two ends in turn, from a volume's file read in blocks
// with the last one kept: each read costs the volume a block for the byte it takes, and the
// reader is ended once those blocks pass three times a header's share, a few mebibytes, never a
// multiple of the record. One that first reads the whole record once costs it once, and then no
// more than that.
TEST(FoundPicture, NoPatternOfReadsMakesTheServiceReadMoreThanTheRecordOnceAndAFewMebibytes) {
  constexpr uint64_t kFileBytes = 256ull << 20;
  const struct {
    const char* name;
    int64_t standIn;
    uint64_t mostRead;
  } cases[] = {
      {"spread", 20, picture_reader_limits::kJudgedUnusedReadBytes + kFileBlockBytes},
      {"alternating", 21, picture_reader_limits::kJudgedUnusedReadBytes + kFileBlockBytes},
      {"once, then spread", 22, kFileBytes + picture_reader_limits::kJudgedUnusedReadBytes + kFileBlockBytes},
  };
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
    request.limits = picture_reader_limits::Judge(kFileBytes);
    // The whole record read once takes a stand-in longer than a judgement's time on a busy machine.
    request.limits.time = std::chrono::seconds(60);
    request.readBlockBytes = kFileBlockBytes;
    const PictureReaderAnswer answer = ReadInPictureReader(request, read, STAND_IN_READER);
    EXPECT_EQ(answer.end, PictureReaderEnd::tooManyReads);
    EXPECT_EQ(answer.verdict, PictureVerdict::tooLarge);
    EXPECT_GT(volumeRead.load(), 0u);
    EXPECT_LE(volumeRead.load(), c.mostRead);
  }
}

// A picture's bytes, then other bytes (or zeros, a sparse record's) up to `size`, served as the
// volume readers serve a file's, counted.
struct PictureInARecord {
  const std::vector<uint8_t>& picture;
  uint64_t size;
  bool zeros = false;
  std::atomic<uint64_t> served{0};

  PictureByteReader Reader() {
    return [this](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
      if (offset >= size) return 0;
      const uint64_t count = std::min(length, size - offset);
      for (uint64_t k = 0; k < count; ++k)
        into[k] = offset + k < picture.size() ? picture[offset + k] : zeros ? 0 : OtherByteAt(offset + k);
      served += count;
      return count;
    };
  }
};

// For every format the readers decode, a picture followed by 30 MB of other bytes is sent as its
// own bytes alone, and judging it reads little more than them.
TEST(FoundPicture, APictureFollowedByThirtyMegabytesIsSentAsItsOwnBytes) {
  constexpr uint64_t kOtherBytes = 30000000;
  for (const PictureOfAFormat& picture : PicturesOfEveryFormat()) {
    SCOPED_TRACE(picture.name);
    PictureInARecord record{picture.bytes, picture.bytes.size() + kOtherBytes};
    const PictureReaderAnswer judged = JudgeFoundPicture(record.Reader(), record.size, kFileBlockBytes);
    ASSERT_EQ(judged.end, PictureReaderEnd::answered);
    const PictureToSend send = PartToSend(judged, record.size);
    EXPECT_EQ(send.part, PictureToSend::Part::data);
    EXPECT_EQ(send.bytes, picture.bytes.size());
    // The judgement's walks read in pieces of 64 KiB: one may pass the picture's end, and a
    // picture the lean reader hands over is read again, as far, by the Qt reader.
    EXPECT_LE(record.served.load(), 2 * picture.bytes.size() + 3 * (64 << 10));
  }
}

// A JPEG of 600 KB carved in a record of 250 MB: judged, sent and thumbnailed from its own bytes,
// and the thumbnail the service keeps of a large record is made.
TEST(FoundPicture, AJpegCarvedInALargeRecordIsKeptFromItsOwnBytes) {
  QImage noise(1000, 1000, QImage::Format_RGB32);
  QRandomGenerator random(7);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, random.generate() | 0xFF000000u);
  const std::vector<uint8_t> jpeg = WrittenAs(noise, "JPEG");
  ASSERT_GT(jpeg.size(), 500000u);
  PictureInARecord record{jpeg, 250000000};
  const PictureReaderAnswer judged = JudgeFoundPicture(record.Reader(), record.size, kFileBlockBytes);
  const PictureToSend send = PartToSend(judged, record.size);
  ASSERT_EQ(send.part, PictureToSend::Part::data);
  ASSERT_EQ(send.bytes, jpeg.size());
  EXPECT_LE(record.served.load(), 2 * jpeg.size() + (128 << 10));
  const std::optional<std::vector<uint8_t>> kept = CompressedThumbnail(jpeg, 100000);
  ASSERT_TRUE(kept.has_value());
  const QImage thumbnail = QImage::fromData(kept->data(), static_cast<int>(kept->size()), "JPEG");
  EXPECT_EQ(thumbnail.size(), QSize(1000, 1000));
}

// The project's sample JPEG without its last two bytes (a file cut short, as a fragmented one is)
// at the start of a sparse carved record of 256 MiB: its end is looked for only as far as a
// picture of its sides reaches past its header's share, and it is sent that far at most, never as
// the record; judging it reads little more than that.
TEST(FoundPicture, AJpegWithoutItsEndIsSentNoFurtherThanItsSidesReach) {
  std::ifstream in(std::string(MIRENDALE_FIXTURE_DIR) + "/carving/sample.jpg", std::ios::binary);
  std::vector<uint8_t> jpeg{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GT(jpeg.size(), 1000u);
  jpeg.resize(jpeg.size() - 2);
  PictureInARecord record{jpeg, 256ull << 20, true};
  const PictureReaderAnswer judged = JudgeFoundPicture(record.Reader(), record.size, kFileBlockBytes);
  ASSERT_EQ(judged.end, PictureReaderEnd::answered);
  const PictureToSend send = PartToSend(judged, record.size);
  EXPECT_EQ(send.part, PictureToSend::Part::data);
  EXPECT_GE(send.bytes, jpeg.size());
  EXPECT_LE(send.bytes, picture_reader_limits::kJudgedHeaderBytes + (1 << 20));
  EXPECT_LE(record.served.load(), 2 * picture_reader_limits::kJudgedHeaderBytes);
}

// A reader's answer "drawn" that names no data end says nothing of where to stop: what is sent is
// what is sent of a picture too large, its header, never the record.
TEST(FoundPicture, ADrawnPictureWhoseReaderNamesNoEndIsNeverSentAsItsRecord) {
  PictureReaderAnswer judged;
  judged.end = PictureReaderEnd::answered;
  judged.verdict = PictureVerdict::draw;
  judged.headerBytes = 600;
  const PictureToSend send = PartToSend(judged, 256ull << 20);
  EXPECT_EQ(send.part, PictureToSend::Part::header);
  EXPECT_EQ(send.bytes, 600u);
}

}  // namespace
