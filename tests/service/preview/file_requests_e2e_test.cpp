// Thumbnails, previews and whole data of found files through the real service, started on
// demand by scanprobe: carved files of a deep scan (an icon among them, which only the Qt reader
// reads), and deleted files of a FAT32 image.
#include <gtest/gtest.h>

#include <algorithm>

#include "CarvingTestSupport.h"
#include "FixtureVolumeProbe.h"

namespace {

// The deep scan is given this as its window size, and the layout below puts one file across its
// edge and one past it.
constexpr uint64_t kWindow = 8 * 1024 * 1024;

struct Reply {
  std::string line;
  std::vector<uint8_t> bytes;
};

// The output path goes last on the command line. The file is deleted once read, because callers
// reuse the same path in a loop and an old answer must not pass for a new one. A non-zero exit is
// recorded without stopping the test.
Reply Ask(const std::vector<std::string>& arguments, const std::string& deviceDir, const std::string& out) {
  std::vector<std::string> withOut = arguments;
  withOut.push_back(out);
  const ScanProbeOutput run = RunScanProbe(withOut, deviceDir);
  EXPECT_EQ(run.exitStatus, 0) << run.lastLine << run.standardError;
  Reply reply{run.lastLine, ReadWholeFile(out)};
  std::remove(out.c_str());
  return reply;
}

// Keeps the dot: "PHOTO.JPG" gives ".jpg". With no dot, rfind returns npos, min turns that into
// the name's length, and the suffix is empty where substr would otherwise throw. The cast to
// unsigned char is needed because tolower is undefined for negative values.
std::string LowerSuffix(const std::string& name) {
  std::string suffix = name.substr(std::min(name.rfind('.'), name.size()));
  for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return suffix;
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::string Sized(const char* kind, size_t n) { return std::string(kind) + "=" + std::to_string(n); }

struct Laid {
  uint64_t offset;
  std::string sample;
  std::string ext;
};

// Each offset is a multiple of 512, the value also passed to the scan. The samples must stay clear
// of each other: the JPEG has 66048 bytes before the ZIP starts.
const std::vector<Laid> kLaid = {
    {4096, "sample.png", "png"},
    // Read by the Qt reader the lean one hands it over to.
    {2 * 1024 * 1024, "sample.ico", "ico"},
    {kWindow - 512, "sample.jpg", "jpg"},  // runs across the window boundary
    {kWindow + 64 * 1024, "sample.zip", "zip"},
};

TEST(FileRequestsE2E, CarvedFilesGiveThumbnailPreviewAndDataThroughTheService) {
  // Nine MiB, so the disk reaches one MiB into a second window.
  std::vector<uint8_t> bytes = RandomBytes(kWindow + 1024 * 1024, 31);
  for (const Laid& laid : kLaid) LayAt(bytes, laid.offset, ReadSample(laid.sample));
  // 0xE9 is "é" in Latin-1, but followed by a newline it is not valid UTF-8, so the text has to be
  // converted.
  const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 0xE9, '\n'};
  const uint64_t textAt = kWindow + 512 * 1024;
  LayAt(bytes, textAt, text);
  TempFile disk(bytes);
  ScratchFolder out;

  const ScanProbeOutput scan =
      RunScanProbe({"deep", "disk.img", std::to_string(kWindow), "512", "FILE_TYPE_PNG,FILE_TYPE_JPG,FILE_TYPE_ZIP,FILE_TYPE_ICON",
                    "0", std::to_string(bytes.size())},
                   disk.Folder());
  ASSERT_EQ(scan.lastLine, "state: complete") << scan.standardError;
  const std::vector<NSDeepScanFileModel> records = DeepRecords(scan);
  for (const Laid& laid : kLaid) {
    // Base and Offset are matched by their sum, the file's position on the disk, so the test does
    // not depend on how a record splits it.
    const auto record = std::find_if(records.begin(), records.end(),
                                     [&](const NSDeepScanFileModel& r) { return r.Base + r.Offset == laid.offset; });
    ASSERT_NE(record, records.end()) << laid.sample;
    const std::vector<uint8_t> sample = ReadSample(laid.sample);
    const std::string json = record->JsonData();

    const Reply data = Ask({"data-deep", json}, disk.Folder(), out / "data");
    EXPECT_EQ(data.line, "reply: " + Sized("data", sample.size())) << laid.sample;
    EXPECT_EQ(data.bytes, sample) << laid.sample;

    const Reply thumb = Ask({"thumb-deep", json, "name." + laid.ext}, disk.Folder(), out / "thumb");
    const Reply preview = Ask({"preview-deep", json}, disk.Folder(), out / "preview");
    if (laid.ext == "zip") {
      EXPECT_NE(Text(thumb.bytes).find("numbers.txt"), std::string::npos) << thumb.line;
      // The size comes from the received bytes, so this checks that the reply line and the output
      // file agree; the content is checked by the name found above.
      EXPECT_EQ(thumb.line, "reply: image=nil " + Sized("text", thumb.bytes.size()));
    } else {
      EXPECT_EQ(thumb.line, "reply: " + Sized("image", sample.size()) + " text=nil");
      EXPECT_EQ(thumb.bytes, sample);
    }
    EXPECT_EQ(preview.line, thumb.line);
    EXPECT_EQ(preview.bytes, thumb.bytes);
  }

  // A text file the client names by a record of its own: Latin-1 bytes come back as UTF-8 text.
  NSDeepScanFileModel textRecord = records.front();
  // The copied record keeps its other fields from a real scan result; only position, size and
  // extension are replaced.
  textRecord.Base = textAt;
  textRecord.Offset = 0;
  textRecord.FileSize = text.size();
  textRecord.Extname = "txt";
  const Reply textPreview = Ask({"preview-deep", textRecord.JsonData()}, disk.Folder(), out / "text");
  // Eight bytes go in and nine come out, since E9 becomes C3 A9.
  EXPECT_EQ(Text(textPreview.bytes), "hello \xC3\xA9\n");

  // No preview for these: an executable, and an MP3 while no handler gives its cover.
  for (const char* ext : {"exe", "mp3"}) {
    // Position and size stay those of the readable text, so the extension alone decides the
    // refusal.
    textRecord.Extname = ext;
    EXPECT_EQ(Ask({"thumb-deep", textRecord.JsonData(), "x"}, disk.Folder(), out / "none").line,
              "reply: image=nil text=nil")
        << ext;
  }
}

TEST(FileRequestsE2E, DeletedFilesOfAFat32ImageComeBackByteForByte) {
  const FixtureDevice device("fat32");
  ASSERT_FALSE(device.imagePath.empty());
  const VolumeArguments volume{"/Volumes/Fixture/", "msdos", "MS-DOS (FAT32)"};
  const std::vector<NSDeletedFileModel> records = DeletedRecords(ScanToCompletion(device, volume, "deleted"));
  ScratchFolder out;
  int checked = 0;
  for (const ManifestEntry& entry : ReadManifest("fat32")) {
    if (entry.state != ManifestState::Deleted || !entry.intact || entry.fragmented || entry.size == 0) continue;
    const std::string name = entry.path.substr(entry.path.rfind('/') + 1);
    // Deleting a FAT file overwrites the first byte of its short name, so the comparison is told
    // whether the record is marked deleted, and the size must match too.
    const auto record = std::find_if(records.begin(), records.end(), [&](const NSDeletedFileModel& r) {
      return r.FileSize == entry.size && ReportedNameMatches(r.FileName, name, r.DeleteMark);
    });
    // An entry without a matching record is passed over; the count at the end keeps the test from
    // succeeding with nothing compared.
    if (record == records.end()) continue;
    const std::vector<std::string> request = {record->JsonData(), device.bsdName, volume.rootDir,
                                              volume.kind,        volume.type,    "1"};
    // Puts the command ahead of the shared arguments, so the three requests differ in nothing else
    // but the output path Ask appends.
    auto with = [&](const char* command) {
      std::vector<std::string> arguments = {command};
      arguments.insert(arguments.end(), request.begin(), request.end());
      return arguments;
    };
    const Reply data = Ask(with("data-deleted"), device.folder, out / "data");
    EXPECT_EQ(Sha256Hex(data.bytes), entry.sha256) << entry.path;
    const std::string ext = LowerSuffix(record->FileName);
    const Reply preview = Ask(with("preview-deleted"), device.folder, out / "preview");
    const Reply thumb = Ask(with("thumb-deleted"), device.folder, out / "thumb");
    EXPECT_EQ(thumb.line, preview.line) << entry.path;
    if (ext == ".jpg") {
      // The image's pictures are a JPEG start over random bytes, which no reader decodes: nothing
      // of them is sent.
      EXPECT_EQ(preview.line, "reply: image=nil text=nil") << entry.path;
      ++checked;
    } else if (ext == ".txt") {
      EXPECT_EQ(preview.line, "reply: image=nil " + Sized("text", entry.size)) << entry.path;
      EXPECT_EQ(Sha256Hex(preview.bytes), entry.sha256) << entry.path;
      ++checked;
    }
  }
  // Only .jpg and .txt entries are counted; other types have their data compared, and their two
  // image replies only with each other.
  EXPECT_GE(checked, 2);
}

}  // namespace
