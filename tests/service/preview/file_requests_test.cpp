// Requests 12 to 17 of the connection object, called directly: whole data byte for byte, the
// thumbnail cache of large files (keyed by the whole record), and the refusals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "BmpHeader.h"
#include "CarvingTestSupport.h"
#include "Fat32Volume.h"
#include "FoundPicture.h"
#include "InterleavedTiming.h"
#include "NSImageExpansion.h"
#include "PicturesOfEveryFormat.h"
#include "ProcText.h"
#include "ScanProbeRun.h"
#include "SovrenDiskScan.h"

namespace {

constexpr uint64_t kLarge = 200000001;  // just above the size whose thumbnails are kept

struct ImageReply {
  std::optional<std::vector<uint8_t>> image;
  std::optional<std::string> text;
  int calls = 0;
};

// A record of the device of that name in the device folder.
std::string DeepRecord(const std::string& device, uint64_t offset, uint64_t size, const std::string& ext) {
  NSDeepScanFileModel record;
  record.Base = offset / 512 * 512;
  record.Offset = offset % 512;
  record.FileSize = size;
  record.ReadBlockSize = 8 * 1024 * 1024;
  record.ScanBlockSize = 512;
  record.Extname = ext;
  record.VolumeName = device;
  return record.JsonData();
}

void WriteAt(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes, uint64_t length = 0) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  if (length != 0) {
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(length)), 0);
  }
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

class FileRequests : public testing::Test {
 protected:
  void SetUp() override { ::setenv("MIRENDALE_DEVICE_DIR", scratch_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("MIRENDALE_DEVICE_DIR"); }
  ImageReply DeepThumbnail(const std::string& record, const std::string& name) {
    ImageReply reply;
    scan_->DeepScanFileThumbnai(record, name, [&](auto image, auto text) {
      reply.image = std::move(image);
      reply.text = std::move(text);
      ++reply.calls;
    });
    return reply;
  }
  ImageReply DeepPreview(const std::string& record) {
    ImageReply reply;
    scan_->DeepScanFilePreview(record, [&](auto image, auto text) {
      reply.image = std::move(image);
      reply.text = std::move(text);
      ++reply.calls;
    });
    return reply;
  }
  // The preview or the thumbnail of a volume's file, on the device of that name.
  ImageReply DeletedImage(bool preview, const NSDeletedFileModel& model, const std::string& device,
                          const std::string& kind, const std::string& volumeType) {
    ImageReply reply;
    const auto answer = [&](auto image, auto text) {
      reply.image = std::move(image);
      reply.text = std::move(text);
      ++reply.calls;
    };
    if (preview)
      scan_->DeleteScanFilePreview(model.JsonData(), device, "/Volumes/Fixture/", kind, volumeType, 1, answer);
    else
      scan_->DeleteScanFileThumbnai(model.JsonData(), device, "/Volumes/Fixture/", kind, volumeType, 1, answer);
    return reply;
  }
  std::optional<std::vector<uint8_t>> DeepData(const std::string& record) {
    std::optional<std::vector<uint8_t>> data;
    scan_->DeepScanFileData(record, [&](auto d) { data = std::move(d); });
    return data;
  }

  std::shared_ptr<SovrenDiskScan> scan_ = SovrenDiskScan::Create(SovrenDiskScanParts{});
  ScratchFolder scratch_;
};

TEST_F(FileRequests, DeepDataIsTheRangeByteForByteAcrossWindows) {
  std::vector<uint8_t> disk = RandomBytes(20 * 1024 * 1024, 9);
  const std::string device = scratch_ / "disk.img";
  WriteAt(device, 0, disk);
  // Unaligned start, running over two window boundaries.
  const uint64_t offset = 3 * 1024 * 1024 + 77;
  const uint64_t size = 16 * 1024 * 1024 + 5;
  const auto data = DeepData(DeepRecord("disk.img", offset, size, "bin"));
  ASSERT_TRUE(data);
  EXPECT_TRUE(std::equal(data->begin(), data->end(), disk.begin() + offset, disk.begin() + offset + size));
  EXPECT_EQ(data->size(), size);
}

TEST_F(FileRequests, DeepDataPastTheDeviceOrOutsideTheDeviceFolderIsNil) {
  const std::string device = scratch_ / "disk.img";
  WriteAt(device, 0, RandomBytes(1024 * 1024, 4));
  const struct {
    const char* what;
    std::string record;
  } cases[] = {
      {"one byte past the end", DeepRecord("disk.img", 4096, 1024 * 1024 - 4096 + 1, "bin")},
      {"a size no device holds", DeepRecord("disk.img", 0, UINT64_MAX / 2, "bin")},
      {"missing device", DeepRecord("none.img", 0, 100, "bin")},
      // Only a device of the device folder is read, never a file the record names by its path.
      {"a path in place of a device name", DeepRecord(device, 0, 100, "bin")},
      {"a path outside the device folder", DeepRecord("/etc/passwd", 0, 100, "bin")},
      {"not a record", "not json"},
  };
  for (const auto& c : cases) EXPECT_FALSE(DeepData(c.record)) << c.what;
}

// A device whose size reads 0 (a loop device detached, a disk that now reports no bytes) holds no
// file: its requests answer nothing, as its save fails, rather than zeros as the file's bytes.
TEST_F(FileRequests, ADeviceOfNoBytesAnswersNothing) {
  WriteAt(scratch_ / "empty.img", 0, {});
  for (const uint64_t size : {uint64_t{64}, uint64_t{1} << 20, uint64_t{100} << 20}) {
    const std::string record = DeepRecord("empty.img", 0, size, "png");
    EXPECT_FALSE(DeepData(record)) << size;
    for (const ImageReply& reply : {DeepPreview(record), DeepThumbnail(record, "a.png")}) {
      EXPECT_EQ(reply.calls, 1) << size;
      EXPECT_FALSE(reply.image) << size;
      EXPECT_FALSE(reply.text) << size;
    }
  }
}

// Names lead nowhere but to a device of the device folder: a link there is not followed, be it
// one planted among the images or /dev/stdin, which leads to whatever the service reads from.
TEST_F(FileRequests, DeepDataThroughALinkInTheDeviceFolderIsNil) {
  ScratchFolder outside;
  const std::string secret = outside / "secret";
  WriteAt(secret, 0, RandomBytes(4096, 5));
  ASSERT_EQ(::symlink(secret.c_str(), (scratch_ / "planted.img").c_str()), 0);
  // The service's input, a regular file as when it is started with one.
  const int input = ::dup(0);
  ASSERT_GE(input, 0);
  const int secretFd = ::open(secret.c_str(), O_RDONLY);
  ASSERT_GE(secretFd, 0);
  ASSERT_EQ(::dup2(secretFd, 0), 0);
  ::close(secretFd);
  const struct {
    const char* what;
    const char* folder;  // null: /dev
    std::string name;
  } cases[] = {
      {"a link planted in the device folder", scratch_.path().c_str(), "planted.img"},
      {"the service's standard input", nullptr, "stdin"},
  };
  for (const auto& c : cases) {
    if (c.folder != nullptr)
      ::setenv("MIRENDALE_DEVICE_DIR", c.folder, 1);
    else
      ::unsetenv("MIRENDALE_DEVICE_DIR");
    EXPECT_FALSE(DeepData(DeepRecord(c.name, 0, 100, "bin"))) << c.what;
  }
  ::dup2(input, 0);
  ::close(input);
}

TEST_F(FileRequests, NonThumbnailExtensionsAndUnknownVolumeKindsAnswerNil) {
  const std::string device = scratch_ / "disk.img";
  WriteAt(device, 0, ReadSample("sample.png"));
  const std::string exe = DeepRecord("disk.img", 0, 100, "exe");
  for (const ImageReply& reply : {DeepThumbnail(exe, "a.exe"), DeepPreview(exe)}) {
    EXPECT_EQ(reply.calls, 1);
    EXPECT_FALSE(reply.image);
    EXPECT_FALSE(reply.text);
  }
  NSDeletedFileModel hfs;
  hfs.FileName = "a.png";
  hfs.FileSize = 100;
  int calls = 0;
  scan_->DeleteScanFilePreview(hfs.JsonData(), "disk.img", "/", "hfs", "HFS+", 1, [&](auto image, auto text) {
    EXPECT_FALSE(image);
    EXPECT_FALSE(text);
    ++calls;
  });
  scan_->DeleteScanFileData(hfs.JsonData(), "disk.img", "/", "hfs", "HFS+", 1, [&](auto data) {
    EXPECT_FALSE(data);
    ++calls;
  });
  EXPECT_EQ(calls, 2);
}

TEST_F(FileRequests, LargeFilesKeepTheirOwnThumbnailEvenUnderOneName) {
  const std::string device = scratch_ / "large.img";
  const std::vector<uint8_t> png = ReadSample("sample.png");
  const std::vector<uint8_t> jpeg = ReadSample("sample.jpg");
  const uint64_t second = 1024 * 1024;
  WriteAt(device, 0, png, second + kLarge + 4096);
  WriteAt(device, second, jpeg);
  const std::string first = DeepRecord("large.img", 0, kLarge, "png");
  const std::string other = DeepRecord("large.img", second, kLarge, "png");

  const ImageReply computed = DeepThumbnail(first, "same.png");
  ASSERT_TRUE(computed.image);
  EXPECT_TRUE(std::equal(png.begin(), png.end(), computed.image->begin()));

  // The bytes on the device change; the second request is answered from the kept JPEG.
  WriteAt(device, 0, std::vector<uint8_t>(png.size(), 0));
  const ImageReply kept = DeepThumbnail(first, "same.png");
  ASSERT_TRUE(kept.image);
  const auto decoded = NSImageExpansion::DecodeImage(*kept.image);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 40u);
  EXPECT_EQ(decoded->height, 30u);
  EXPECT_EQ((*kept.image)[0], 0xFF);

  // Another large file of the same name gets its own thumbnail, not the first one's.
  const ImageReply own = DeepThumbnail(other, "same.png");
  ASSERT_TRUE(own.image);
  EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), own.image->begin()));
}

// GIF, BMP, TIFF and WebP pictures of large files are kept as a reduced JPEG as PNG and JPEG are.
TEST_F(FileRequests, LargeGifBmpTiffAndWebpPicturesKeepTheirReducedThumbnail) {
  const struct {
    const char* sample;
    const char* ext;
  } cases[] = {{"thumb-transparent.gif", "gif"},
               {"thumb-24.bmp", "bmp"},
               {"thumb-lzw.tif", "tif"},
               {"thumb-lossy.webp", "webp"}};
  for (const auto& c : cases) {
    const std::string name = std::string("large.") + c.ext;
    const std::string device = scratch_ / name;
    const std::vector<uint8_t> picture = ReadSample(c.sample);
    WriteAt(device, 0, picture, kLarge + 4096);
    const std::string record = DeepRecord(name, 0, kLarge, c.ext);
    const ImageReply computed = DeepThumbnail(record, name);
    ASSERT_TRUE(computed.image) << c.sample;
    // The bytes on the device go; the second request is answered from the kept JPEG.
    WriteAt(device, 0, std::vector<uint8_t>(picture.size(), 0));
    const ImageReply kept = DeepThumbnail(record, name);
    ASSERT_TRUE(kept.image) << c.sample;
    EXPECT_EQ((*kept.image)[0], 0xFF) << c.sample;
    const auto decoded = NSImageExpansion::DecodeImage(*kept.image);
    ASSERT_TRUE(decoded) << c.sample;
    EXPECT_EQ(decoded->width, 37u) << c.sample;
    EXPECT_EQ(decoded->height, 23u) << c.sample;
  }
}

// The thumbnail a large file keeps is made by the image helper in the request: a picture that
// declares more than the pixel bound costs the request no more than a picture of a few pixels
// (a progressive JPEG of 16000 x 16000 held the connection for half a minute and took 1.4 GB);
// judged too large to show from its header, it is answered with its header only.
// Both read the large file's bytes, so the two are costed in turns and compared by their medians:
// a burst of load on a busy machine then falls on one sample of each, not on one side.
TEST_F(FileRequests, ALargeFilesPictureDeclaringMoreThanTheBoundCostsNoMoreThanASmallOne) {
  const std::vector<uint8_t> small = ReadSample("tiny.jpg");
  const std::vector<uint8_t> oversized = ReadFuzzRegression("images", "jpeg-progressive-declaring-16000x16000");
  long grownKiB[2] = {0, 0};
  auto thumbnailCost = [&](size_t which) -> TimedTask {
    return [&, which] {
      const std::vector<uint8_t>& jpeg = which == 0 ? small : oversized;
      WriteAt(scratch_ / "large.jpg", 0, jpeg, kLarge + 4096);
      const std::string record = DeepRecord("large.jpg", 0, kLarge, "jpg");
      const ChildCost cost = CostInChild([&] {
        const ImageReply reply = DeepThumbnail(record, "large.jpg");
        if (reply.calls != 1 || !reply.image) return false;
        if (which == 0) return std::equal(jpeg.begin(), jpeg.end(), reply.image->begin());
        return reply.image->size() < jpeg.size() && std::equal(reply.image->begin(), reply.image->end(), jpeg.begin());
      });
      EXPECT_TRUE(cost.finished && cost.answer) << "the small picture's file is the answer, the other's header";
      grownKiB[which] = std::max(grownKiB[which], cost.grownKiB);
      ::unlink((scratch_ / "large.jpg").c_str());
      return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(cost.processorSeconds));
    };
  };
  const auto medians = InterleavedMedians({thumbnailCost(0), thumbnailCost(1)}, 3);
  const double smallSeconds = std::chrono::duration<double>(medians[0]).count();
  const double oversizedSeconds = std::chrono::duration<double>(medians[1]).count();
  EXPECT_LT(oversizedSeconds, smallSeconds * 1.5 + 2.0);
  EXPECT_LT(grownKiB[1], grownKiB[0] + 32 * 1024);
}

// What is sent of a picture is what its reader says of it. One too large to show costs the
// service its header: the thumbnail and the preview of a large carved file answer with its first
// bytes only, never the 200 MB it claims. A damaged header, or a format no reader draws, is sent
// not at all; a picture drawn is sent to where its data end, not to what its header claims.
TEST_F(FileRequests, WhatIsSentOfAPictureIsWhatItsReaderSays) {
  const auto le = [](uint64_t value, int count) {
    std::vector<uint8_t> bytes;
    for (int k = 0; k < count; ++k) bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
    return bytes;
  };
  const auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const auto bmp = [&](uint32_t width, uint32_t height) {
    return join({{'B', 'M'},
                 le(kLarge, 4),
                 le(0, 4),
                 le(54, 4),
                 le(40, 4),
                 le(width, 4),
                 le(height, 4),
                 le(1, 2),
                 le(32, 2),
                 std::vector<uint8_t>(24, 0)});
  };
  // A directory of more entries than libtiff takes.
  const std::vector<uint8_t> tiff = join({{'I', 'I'}, le(42, 2), le(8, 4), le(5000, 2)});
  // A valid 10 x 10 BMP whose size field claims 30 MB, and is carved at that.
  std::vector<uint8_t> claiming = BmpHeader(10, 10);
  claiming.resize(54 + 10 * 10 * 4, 0x7F);
  for (int k = 0; k < 4; ++k) claiming[2 + k] = static_cast<uint8_t>(30000000 >> (8 * k));
  // A Photoshop file's header: no reader of either program draws one.
  const std::vector<uint8_t> psd = join({{'8', 'B', 'P', 'S'},
                                         le(1 << 8, 2),
                                         std::vector<uint8_t>(6, 0),
                                         {0, 3},
                                         {0, 0, 0x10, 0},
                                         {0, 0, 0x10, 0},
                                         {0, 8},
                                         {0, 3},
                                         std::vector<uint8_t>(4096, 0)});
  enum class Sent { header, nothing, data };
  const struct {
    const char* label;
    std::vector<uint8_t> bytes;
    const char* ext;
    Sent sent;
  } cases[] = {
      {"bmp of width 0", bmp(0, 100), "bmp", Sent::nothing},
      {"bmp of a negative width", bmp(static_cast<uint32_t>(-5), 100), "bmp", Sent::nothing},
      {"bmp of 60000 x 60000", join({bmp(60000, 60000), std::vector<uint8_t>(4096, 0)}), "bmp", Sent::header},
      {"tiff of a directory no reader takes", tiff, "tif", Sent::nothing},
      {"gif of a 0 x 0 screen and no frame", join({{'G', 'I', 'F', '8', '9', 'a'}, le(0, 4), {0, 0, 0}}), "gif",
       Sent::nothing},
      {"psd of 4096 x 4096", psd, "psd", Sent::nothing},
      {"bmp of 10 x 10 claiming 30 MB", claiming, "bmp", Sent::data},
  };
  for (const auto& c : cases) {
    const std::string name = std::string("hostile-") + std::to_string(&c - cases) + "." + c.ext;
    const uint64_t carved = c.sent == Sent::data ? 30000000 : kLarge;
    WriteAt(scratch_ / name, 0, c.bytes, carved);
    const std::string record = DeepRecord(name, 0, carved, c.ext);
    for (const ImageReply& reply : {DeepThumbnail(record, name), DeepPreview(record)}) {
      ASSERT_EQ(reply.calls, 1) << c.label;
      if (c.sent == Sent::nothing) {
        EXPECT_FALSE(reply.image) << c.label;
        continue;
      }
      ASSERT_TRUE(reply.image) << c.label;
      if (c.sent == Sent::data) {
        EXPECT_EQ(*reply.image, c.bytes) << c.label;
        continue;
      }
      EXPECT_LE(reply.image->size(), std::max<size_t>(c.bytes.size(), 64 * 1024)) << c.label;
      // The file's first bytes: its header, then the zeros that follow it.
      std::vector<uint8_t> start = c.bytes;
      start.resize(std::max(start.size(), reply.image->size()), 0);
      start.resize(reply.image->size());
      EXPECT_EQ(*reply.image, start) << c.label;
    }
    ::unlink((scratch_ / name).c_str());
  }
}

// A valid picture whose reader could not run (no reader program here) is answered with no reply,
// which the client asks again for, never with nothing, which would make it damaged; with its
// reader back it is drawn.
TEST_F(FileRequests, APictureWhoseReaderCannotRunIsLeftUnanswered) {
  const std::vector<uint8_t> png = ReadSample("sample.png");
  WriteAt(scratch_ / "disk.img", 0, png);
  const std::string record = DeepRecord("disk.img", 0, png.size(), "png");
  const std::string program = ServicePictureReaderPrograms().lean;
  ServicePictureReaderPrograms().lean = program + ".absent";
  const ImageReply thumbnail = DeepThumbnail(record, "a.png");
  const ImageReply preview = DeepPreview(record);
  ServicePictureReaderPrograms().lean = program;
  EXPECT_EQ(thumbnail.calls, 0);
  EXPECT_EQ(preview.calls, 0);
  const ImageReply drawn = DeepThumbnail(record, "a.png");
  ASSERT_EQ(drawn.calls, 1);
  ASSERT_TRUE(drawn.image);
  EXPECT_EQ(*drawn.image, png);
}

// A deleted file of a FAT32 volume is read at offsets through its clusters: a TIFF of 20 MB
// whose directory lies at its end is sent whole to be drawn, and so are an icon, a cursor, an
// Apple icon and a TGA, which the Qt reader judges; a damaged header claiming 30 MB is not sent,
// nor read past its header.
TEST_F(FileRequests, AFat32VolumesPictureIsJudgedFromItsHeaderWhereverItLies) {
  const std::string device = "mirendale-fat32.img";
  const std::string image = scratch_ / device;
  const uint64_t cluster3 = NewFat32Volume(image, 64);
  ASSERT_NE(cluster3, 0u);
  const std::vector<uint8_t> damagedBmp = BmpHeader(0, 100);
  QImage gradient(40, 30, QImage::Format_RGB32);
  for (int y = 0; y < gradient.height(); ++y)
    for (int x = 0; x < gradient.width(); ++x) gradient.setPixel(x, y, qRgb(x * 6, y * 8, 128));
  const struct {
    const char* label;
    const char* name;
    std::vector<uint8_t> bytes;
    uint64_t claimed;
    bool whole;
  } cases[] = {
      {"tiff of 5000 x 4000 with its directory at its end", "PICTURE.TIF", TiffWithItsDirectoryLast(5000, 4000), 0,
       true},
      {"bmp of width 0 claiming 30 MB", "PICTURE.BMP", damagedBmp, 30000000, false},
      // Formats only Qt's readers read: the lean reader hands them over to the Qt reader.
      {"the sample icon", "SAMPLE.ICO", ReadSample("sample.ico"), 0, true},
      {"a cursor", "ARROW.ICO", CursorOf(gradient), 0, true},
      {"an apple icon", "PICTURE.ICNS", WrittenAs(gradient.scaled(32, 32), "ICNS"), 0, true},
      {"a tga", "PICTURE.TGA", TgaOf(gradient), 0, true},
  };
  for (const auto& c : cases) {
    WriteAt(image, cluster3, c.bytes);
    NSDeletedFileModel model;
    model.FileName = c.name;
    model.FileSize = c.claimed != 0 ? c.claimed : c.bytes.size();
    model.StartCluster = 3;
    model.DeleteMark = true;
    model.PerRecoverSuccess = 100;
    for (const bool preview : {false, true}) {
      const int64_t readBefore = ProcessReadBytes(::getpid());
      const ImageReply reply = DeletedImage(preview, model, device, "msdos", "MS-DOS (FAT32)");
      const int64_t read = ProcessReadBytes(::getpid()) - readBefore;
      ASSERT_EQ(reply.calls, 1) << c.label;
      if (c.whole) {
        ASSERT_TRUE(reply.image) << c.label;
        EXPECT_EQ(*reply.image, c.bytes) << c.label;
      } else {
        EXPECT_FALSE(reply.image) << c.label;
        // The volume's tables and the header's clusters, never the megabytes it claims.
        EXPECT_LT(read, 8 << 20) << c.label;
      }
    }
  }
}

bool HaveTool(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// A file of an NTFS volume is read at offsets through its data runs, or from its record for
// resident data: a TIFF of 20 MB whose directory lies at its end is sent whole, a damaged header
// at the start of 30 MB is not sent and costs its header, not the file, and so does one of a few
// resident bytes whose record claims 30 MB; a small picture held in its record is sent whole.
TEST_F(FileRequests, AnNtfsVolumesPictureIsJudgedFromItsHeaderWhereverItLies) {
  for (const char* tool : {"mkntfs", "ntfscp", "ntfsls"})
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  const std::string device = "mirendale-ntfs.img";
  const std::string image = scratch_ / device;
  WriteAt(image, 0, {}, 64 << 20);
  ASSERT_EQ(std::system(("mkntfs -F -Q -c 4096 '" + image + "' >/dev/null 2>&1").c_str()), 0);
  const std::vector<uint8_t> damagedBmp = BmpHeader(0, 100);
  std::vector<uint8_t> damagedAtStart = damagedBmp;
  damagedAtStart.resize(30000000, 0);
  const struct {
    const char* label;
    const char* name;
    std::vector<uint8_t> bytes;
    uint64_t claimed;  // the record's size when not the file's
    bool whole;
  } cases[] = {
      {"tiff of 5000 x 4000 with its directory at its end", "far.tif", TiffWithItsDirectoryLast(5000, 4000), 0, true},
      {"bmp of width 0 at the start of 30 MB", "damaged.bmp", damagedAtStart, 0, false},
      {"resident bmp of width 0 claiming 30 MB", "claims.bmp", damagedBmp, 30000000, false},
      {"resident tiff of 8 x 8", "small.tif", TiffWithItsDirectoryLast(8, 8), 0, true},
  };
  for (const auto& c : cases) {
    const std::string source = scratch_ / c.name;
    WriteAt(source, 0, c.bytes);
    ASSERT_EQ(std::system(("ntfscp -f '" + image + "' '" + source + "' " + c.name + " >/dev/null 2>&1").c_str()), 0)
        << c.label;
    ::unlink(source.c_str());
  }
  // The record of each file, as the volume's own tools list them.
  std::map<std::string, uint64_t> records;
  FILE* listing = ::popen(("ntfsls -i '" + image + "'").c_str(), "r");
  ASSERT_NE(listing, nullptr);
  char name[256];
  for (unsigned long long record = 0; std::fscanf(listing, "%llu %255s", &record, name) == 2;) records[name] = record;
  ::pclose(listing);
  for (const auto& c : cases) {
    ASSERT_EQ(records.count(c.name), 1u) << c.label;
    NSDeletedFileModel model;
    model.FileName = c.name;
    model.FileRecord = records[c.name];
    model.FileSize = c.claimed != 0 ? c.claimed : c.bytes.size();
    for (const bool preview : {false, true}) {
      const int64_t readBefore = ProcessReadBytes(::getpid());
      const ImageReply reply = DeletedImage(preview, model, device, "ntfs", "NTFS");
      const int64_t read = ProcessReadBytes(::getpid()) - readBefore;
      ASSERT_EQ(reply.calls, 1) << c.label;
      if (c.whole) {
        ASSERT_TRUE(reply.image) << c.label;
        EXPECT_EQ(*reply.image, c.bytes) << c.label;
      } else {
        EXPECT_FALSE(reply.image) << c.label;
        // Its volume's records and the header's block, never the megabytes it claims.
        EXPECT_LT(read, 1 << 20) << c.label;
      }
    }
  }
}

// A FAT32 volume's picture that is drawn is read into one block of its size, as a carved file is:
// grown as it arrived, a file of 100 MB took up to twice as much while it moved into each larger
// block.
TEST_F(FileRequests, AFat32VolumesPictureIsHeldOnceWhileItIsRead) {
  const std::string device = "mirendale-fat32-large.img";
  const std::string image = scratch_ / device;
  const uint64_t cluster3 = NewFat32Volume(image, 160);
  ASSERT_NE(cluster3, 0u);
  // A black 32-bit BMP of 5000 x 5000: its header, then the volume's zeros.
  const std::vector<uint8_t> header = BmpHeader(5000, 5000);
  const uint64_t size = 54 + uint64_t{5000} * 5000 * 4;
  WriteAt(image, cluster3, header);
  NSDeletedFileModel model;
  model.FileName = "BLACK.BMP";
  model.FileSize = size;
  model.StartCluster = 3;
  model.DeleteMark = true;
  model.PerRecoverSuccess = 100;
  // The same bytes read as a carved file, into one block of their size: the baseline.
  const auto costOf = [&](const std::function<ImageReply()>& ask) {
    return CostInChild([&] {
      const ImageReply reply = ask();
      return reply.image && reply.image->size() == size &&
             std::equal(header.begin(), header.end(), reply.image->begin());
    });
  };
  const ChildCost carved = costOf([&] { return DeepPreview(DeepRecord(device, cluster3, size, "bmp")); });
  const ChildCost onVolume = costOf([&] { return DeletedImage(true, model, device, "msdos", "MS-DOS (FAT32)"); });
  ASSERT_TRUE(carved.finished && carved.answer && onVolume.finished && onVolume.answer)
      << "the whole file is the answer";
  // Moving into each larger block cost a third of the file more even without the sanitizer's
  // quarantine, which keeps every block it left: a quarter is room for the reads' own buffers.
  EXPECT_LT(onVolume.grownKiB, carved.grownKiB + static_cast<long>(size / 1024 / 4))
      << "carved: " << carved.grownKiB << " KiB";
}

}  // namespace
