// The service reads a found picture it judges and sends once: the bytes its reader's judgement
// read in order are kept for the answer, and only the rest is read on. A picture walked to its end
// (a JPEG's scans, a PNG's chunks) at the start of a record, and one found whole, cost the volume
// their own bytes and little more, and are answered with exactly those bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "FileBytesAt.h"
#include "FoundPicture.h"
#include "FoundPictureBytes.h"
#include "PicturesOfEveryFormat.h"

#include <QImage>
#include <QRandomGenerator>

namespace {

QImage Noise(int width, int height) {
  QImage noise(width, height, QImage::Format_RGB32);
  QRandomGenerator random(11);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, random.generate() | 0xFF000000u);
  return noise;
}

TEST(FoundPictureBytes, APictureJudgedAndSentIsReadFromTheVolumeOnce) {
  const QImage noise = Noise(1400, 1200);
  const std::vector<uint8_t> jpeg = WrittenAs(noise, "JPEG");
  const std::vector<uint8_t> png = WrittenAs(noise, "PNG");
  ASSERT_GT(jpeg.size(), 1000000u);
  ASSERT_GT(png.size(), 4000000u);
  const struct {
    const char* name;
    const std::vector<uint8_t>& picture;
    uint64_t following;  // other bytes after it in its record
  } cases[] = {{"jpeg in a record", jpeg, 30000000}, {"png in a record", png, 30000000},
               {"jpeg found whole", jpeg, 0},        {"png found whole", png, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t size = c.picture.size() + c.following;
    std::atomic<uint64_t> read{0};
    FoundPictureBytes bytes(size, kFileBlockBytes, size, [&](uint64_t index, uint8_t* into) {
      const uint64_t at = index * kFileBlockBytes;
      const uint64_t count = std::min(kFileBlockBytes, size - at);
      for (uint64_t k = 0; k < count; ++k)
        into[k] = at + k < c.picture.size() ? c.picture[at + k] : OtherByteAt(at + k);
      read += count;
      return true;
    });
    const PictureToSend send = PartToSend(JudgeFoundPicture(bytes.Reader(), size, kFileBlockBytes), size);
    ASSERT_EQ(send.part, PictureToSend::Part::data);
    ASSERT_EQ(send.bytes, c.picture.size());
    const std::optional<std::vector<uint8_t>> sent = bytes.TakeStart(send.bytes);
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(*sent == c.picture);
    // Its own bytes once; past them, the reader's last run read ahead (a mebibyte at most) and the
    // record's last block, which tells whether the bytes end as the picture does.
    EXPECT_LE(read.load(), c.picture.size() + (1 << 20) + 2 * kFileBlockBytes);
  }
}

// A record the reader stops in (its header alone, too large) is answered with as much as asked,
// and a read that fails answers nothing.
TEST(FoundPictureBytes, TakesTheStartAskedAndNothingOfAFailedRead) {
  const std::vector<uint8_t> record(300000, 7);
  FoundPictureBytes bytes(record.size(), kFileBlockBytes, record.size(), [&](uint64_t index, uint8_t* into) {
    const uint64_t at = index * kFileBlockBytes;
    std::memcpy(into, record.data() + at, std::min<uint64_t>(kFileBlockBytes, record.size() - at));
    return index < 3;
  });
  uint8_t some[10];
  EXPECT_EQ(bytes.Reader()(250000, some, sizeof some), 0u);
  EXPECT_EQ(bytes.Reader()(100, some, sizeof some), sizeof some);
  const std::optional<std::vector<uint8_t>> start = bytes.TakeStart(1000);
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(*start, std::vector<uint8_t>(1000, 7));
  FoundPictureBytes failing(record.size(), kFileBlockBytes, record.size(), [&](uint64_t index, uint8_t* into) {
    std::memset(into, 7, kFileBlockBytes);
    return index < 3;
  });
  EXPECT_FALSE(failing.TakeStart(record.size()).has_value());
}

}  // namespace
