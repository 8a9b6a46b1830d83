// The hostile pictures are what the table says they are: a broken maker would make a file every
// reader refuses at once, and the table would pass without trying anything.
#include "HostileMakers.h"
#include "HostilePictures.h"
#include "PictureHeader.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <csetjmp>
#include <cstring>
#include <set>

namespace {

// One run of the test below for each row of the table, the row being the parameter.
class HostileTable : public testing::TestWithParam<HostilePicture> {};

TEST_P(HostileTable, HeaderSaysWhatTheTableSays) {
  const HostilePicture& picture = GetParam();
  HostileRecord record(picture);
  const std::vector<uint8_t>& bytes = record.bytes();
  ASSERT_FALSE(bytes.empty());
  // Small: none holds more than a TIFF's blob and its tags, or the GIF's comment.
  EXPECT_LE(bytes.size(), 17u * 1024 * 1024);
  // A claimed size of 0 in the table means there is none to check; any other must exceed the
  // file's real size, which is what makes the picture hostile.
  if (picture.claimedBytes != 0) {
    EXPECT_GT(picture.claimedBytes, bytes.size());
  }
  // Within the judgement's reach and its total, as the reader reads: libtiff would read the tags'
  // blob once a tag.
  static constexpr uint64_t kMost = 4 * 1024 * 1024;
  const auto bounded = [&record](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
    // Cuts each read to what is left of the total: with 3 MiB served, a request for 2 MiB gets 1
    // MiB, and from 4 MiB on it gets nothing. The inner min keeps the unsigned subtraction from
    // wrapping once more than kMost has been served.
    return record.Read(offset, into, std::min(length, kMost - std::min(kMost, record.servedBytes())));
  };
  const PictureHeader header = ReadPictureHeader(bounded, record.size(), kMost);
  // A width of 0 in the table stands for a size the header reader cannot give. A GIF is then still
  // recognised, with its size out of reach, while other formats are not recognised at all.
  if (picture.width != 0) {
    EXPECT_EQ(header.state, PictureHeaderState::found);
    EXPECT_EQ(header.width, picture.width);
    EXPECT_EQ(header.height, picture.height);
  } else if (picture.name.starts_with("gif")) {
    EXPECT_EQ(header.format, PictureFormat::gif);
    EXPECT_EQ(header.state, PictureHeaderState::unreached);
  } else {
    EXPECT_EQ(header.state, PictureHeaderState::unknown) << "no header reader here reads it";
  }
}

TEST(HostileTableNames, EachNamedOnce) {
  std::set<std::string> names;
  for (const HostilePicture& picture : HostilePictures())
    EXPECT_TRUE(names.insert(picture.name).second) << picture.name;
}

// Googletest makes this part of the test's name, so table names must be unique and hold only
// letters, digits and underscores.
std::string Named(const testing::TestParamInfo<HostilePicture>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(All, HostileTable, testing::ValuesIn(HostilePictures()), Named);

// Small ones of the same build, decoded whole by the libraries that decode them.

TEST(HostileMakers, LosslessWebpOfOneColourDecodes) {
  // The colour is given as red, green, blue, alpha from the top byte down, as the checks of the
  // decoded bytes below show.
  const std::vector<uint8_t> webp = LosslessWebpOfOneColour(16, 8, 0x336699FF);
  // A hundred million pixels still fit in 64 bytes: the file's size hardly depends on the
  // picture's.
  EXPECT_LE(LosslessWebpOfOneColour(10000, 10000, 0x336699FF).size(), 64u);
  int width = 0, height = 0;
  uint8_t* rgba = WebPDecodeRGBA(webp.data(), webp.size(), &width, &height);
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 8);
  for (int k = 0; k < width * height; ++k) {
    ASSERT_EQ(rgba[4 * k], 0x33);
    ASSERT_EQ(rgba[4 * k + 1], 0x66);
    ASSERT_EQ(rgba[4 * k + 2], 0x99);
    ASSERT_EQ(rgba[4 * k + 3], 0xFF);
  }
  WebPFree(rgba);
}

TEST(HostileMakers, AnimatedWebpDecodesEveryFrame) {
  const std::vector<uint8_t> webp = AnimatedWebpOfSmallFrames(64, 5);
  // Only points at the vector's bytes, so `webp` must live as long as the decoder.
  const WebPData data{webp.data(), webp.size()};
  WebPAnimDecoderOptions options;
  ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  ASSERT_NE(decoder, nullptr);
  WebPAnimInfo info{};
  ASSERT_TRUE(WebPAnimDecoderGetInfo(decoder, &info));
  EXPECT_EQ(info.canvas_width, 64u);
  EXPECT_EQ(info.frame_count, 5u);
  int frames = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    // The canvas belongs to the decoder, which reuses it for the next frame, so it is not freed
    // here.
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &canvas, &timestamp));
    ++frames;
  }
  // Counts the frames really decoded; the count checked above is only what the file's information
  // gives.
  EXPECT_EQ(frames, 5);
  WebPAnimDecoderDelete(decoder);
}

// The manager must stay the first member: libjpeg hands back a pointer to it, which the error
// handler casts to the whole struct to find the jump buffer.
struct JpegFailure {
  jpeg_error_mgr manager;
  jmp_buf back;
};

TEST(HostileMakers, EmptyScansJpegDecodesWithEveryScan) {
  for (const bool arithmetic : {false, true}) {
    const std::vector<uint8_t> jpeg = JpegOfEmptyScans(64, 7, arithmetic);
    jpeg_decompress_struct info{};
    JpegFailure failure{};
    info.err = jpeg_std_error(&failure.manager);
    // libjpeg does not expect this handler to return, and its default one ends the process.
    // Jumping back makes a refused picture a failed test instead.
    failure.manager.error_exit = [](j_common_ptr common) {
      std::longjmp(reinterpret_cast<JpegFailure*>(common->err)->back, 1);
    };
    failure.manager.emit_message = [](j_common_ptr, int) {};
    // Gives 0 when set and 1 when the error handler jumps here. It has to be set before the first
    // libjpeg call that can fail; `info` starts zeroed, so destroying it is harmless even if
    // creation did not finish.
    if (setjmp(failure.back)) {
      jpeg_destroy_decompress(&info);
      FAIL() << "libjpeg refused it, arithmetic " << arithmetic;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
    EXPECT_TRUE(jpeg_has_multiple_scans(&info));
    // Has to be set between reading the header and starting. Otherwise jpeg_start_decompress would
    // itself take in every scan of such a file, leaving the loop below none to count.
    info.buffered_image = TRUE;
    jpeg_start_decompress(&info);
    // Every scan is read as one: the reader walks the picture's blocks once a scan.
    int scans = 0;
    // The scan number rises as each scan's header is read, so its highest value at the end of the
    // image is the number of scans found.
    while (jpeg_consume_input(&info) != JPEG_REACHED_EOI)
      if (info.input_scan_number > scans) scans = info.input_scan_number;
    EXPECT_EQ(scans, 7) << "arithmetic " << arithmetic;
    // No rows were asked for, so the decompression is dropped rather than finished.
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
  }
}

// A TIFF opened from memory by libtiff.
class TiffInMemory {
 public:
  // Switching off warnings holds for all of libtiff in this process, not just this file. The "m"
  // in the mode turns memory mapping off, so the two mapping callbacks can be null. libtiff keeps
  // `this` as its handle, so the object must stay where it is while the file is open.
  explicit TiffInMemory(const std::vector<uint8_t>& bytes) : m_Bytes(bytes) {
    TIFFSetWarningHandler(nullptr);
    tiff = TIFFClientOpen("hostile", "rm", this, Read, Write, Seek, Close, Size, nullptr, nullptr);
  }
  ~TiffInMemory() {
    if (tiff) TIFFClose(tiff);
  }
  TIFF* tiff = nullptr;

 private:
  static TiffInMemory& Of(thandle_t handle) { return *static_cast<TiffInMemory*>(handle); }
  static tmsize_t Read(thandle_t handle, void* into, tmsize_t length) {
    TiffInMemory& file = Of(handle);
    // Clamps the position before subtracting, so a read past the end gives 0 bytes instead of
    // wrapping. Of 100 bytes, a read of 20 at position 90 gives 10, and one at 120 gives none.
    const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(length),
                                              file.m_Bytes.size() - std::min<uint64_t>(file.m_At, file.m_Bytes.size()));
    if (count > 0) std::memcpy(into, file.m_Bytes.data() + file.m_At, count);
    file.m_At += count;
    return static_cast<tmsize_t>(count);
  }
  // Refuses every write, as the bytes are only borrowed for reading.
  static tmsize_t Write(thandle_t, void*, tmsize_t) { return -1; }
  static toff_t Seek(thandle_t handle, toff_t offset, int whence) {
    TiffInMemory& file = Of(handle);
    // The offset is unsigned, so a step backwards arrives as a huge number and the addition wraps
    // round to the right place. A position past the end is accepted here; Read deals with it.
    file.m_At = whence == SEEK_SET ? offset : whence == SEEK_CUR ? file.m_At + offset : file.m_Bytes.size() + offset;
    return file.m_At;
  }
  static int Close(thandle_t) { return 0; }
  static toff_t Size(thandle_t handle) { return Of(handle).m_Bytes.size(); }

  // A reference, not a copy: the vector must outlive this object, which is why the tests below
  // keep the bytes in a named variable instead of passing a temporary.
  const std::vector<uint8_t>& m_Bytes;
  uint64_t m_At = 0;
};

TEST(HostileMakers, TiffsOpenAndDecode) {
  {
    const std::vector<uint8_t> bytes = TiffOfBlobTags(3, 4096);
    TiffInMemory blob(bytes);
    ASSERT_NE(blob.tiff, nullptr);
    uint32_t pixel = 0;
    EXPECT_EQ(TIFFReadRGBAImage(blob.tiff, 1, 1, &pixel, 0), 1);
    // Each private tag holds the blob: libtiff read it.
    uint32_t count = 0;
    void* data = nullptr;
    // For a tag libtiff has no definition of, it returns the count and a pointer to data it owns,
    // so nothing is freed here.
    EXPECT_EQ(TIFFGetField(blob.tiff, 60002, &count, &data), 1);
    EXPECT_EQ(count, 4096u);
  }
  const std::vector<uint8_t> decoded[] = {TiffOfOneDeflatedStrip(64, 40), TiffOfDeflatedRgba(40, 40, 16, false, 6),
                                          TiffOfDeflatedRgba(40, 40, 8, false, 1)};
  for (const std::vector<uint8_t>& bytes : decoded) {
    TiffInMemory picture(bytes);
    ASSERT_NE(picture.tiff, nullptr);
    uint32_t width = 0, height = 0;
    TIFFGetField(picture.tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(picture.tiff, TIFFTAG_IMAGELENGTH, &height);
    // Sized from the file's own tags, one 32-bit pixel each; widening the width first makes the
    // product in size_t.
    std::vector<uint32_t> pixels(size_t{width} * height);
    EXPECT_EQ(TIFFReadRGBAImage(picture.tiff, width, height, pixels.data(), 0), 1);
  }
  // Floats are read by strips; every strip inflates to its rows.
  const std::vector<uint8_t> floatBytes = TiffOfDeflatedRgba(40, 40, 32, true, 1);
  TiffInMemory floats(floatBytes);
  ASSERT_NE(floats.tiff, nullptr);
  // The decoded size of a full strip. The last strip may hold fewer rows, so the loop asks only
  // for more than 0 bytes; a decoding error gives -1.
  std::vector<uint8_t> strip(static_cast<size_t>(TIFFStripSize(floats.tiff)));
  for (uint32_t k = 0; k < TIFFNumberOfStrips(floats.tiff); ++k)
    EXPECT_GT(TIFFReadEncodedStrip(floats.tiff, k, strip.data(), static_cast<tmsize_t>(strip.size())), 0);
}

TEST(HostileMakers, GifAfterCommentDecodes) {
  const std::vector<uint8_t> gif = GifAfterComment(3);
  struct Reading {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
  } reading{gif};
  int error = 0;
  GifFileType* file = DGifOpen(
      &reading,
      [](GifFileType* g, GifByteType* out, int wanted) {
        auto* r = static_cast<Reading*>(g->UserData);
        // `at` never passes the end, so the subtraction cannot wrap. At the end giflib gets fewer
        // bytes than it asked for, which it takes as a failed read.
        const size_t count = std::min(static_cast<size_t>(wanted), r->bytes.size() - r->at);
        std::memcpy(out, r->bytes.data() + r->at, count);
        r->at += count;
        return static_cast<int>(count);
      },
      &error);
  ASSERT_NE(file, nullptr);
  // Reads the file through to its terminator, so success and a single image show that the
  // comment's blocks were passed over and the picture behind them was decoded.
  EXPECT_EQ(DGifSlurp(file), GIF_OK);
  EXPECT_EQ(file->ImageCount, 1);
  DGifCloseFile(file, &error);
}

}  // namespace
