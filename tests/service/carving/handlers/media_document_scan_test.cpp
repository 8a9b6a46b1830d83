/*
 * Scans a one-mebibyte image holding media and document samples between random bytes and checks
 * the whole path from detection to the saved file. ScanImage lays the samples and remembers where
 * each went; RunScan sends the image through NSSuperRecover and returns what the delegate
 * recorded. The Windows test compares the two lists, then fetches the bytes of each record,
 * through NSFileRecovery or straight from the image, and compares them with the sample. It runs
 * with a small and a large read window. A separate test loads each type identifier alone.
 */
#include "CarvingTestSupport.h"
#include "NSFileRecovery.h"
#include "NSSuperRecover.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

namespace {
constexpr int64_t kWindow = 65536;
// The application's deep-scan window.
constexpr int64_t kAppWindow = 8 << 20;
constexpr int64_t kStep = 512;
// Sixteen windows of 64 KiB, but only an eighth of the 8 MiB window, so the large window sees the
// whole image at once.
constexpr size_t kImageBytes = 1024 * 1024;

const std::vector<std::string> kTypes = {"FILE_TYPE_MP3",  "FILE_TYPE_AMR",    "FILE_TYPE_OGG",     "FILE_TYPE_MOV",
                                         "FILE_TYPE_RIFF", "FILE_TYPE_SWF6",   "FILE_TYPE_OFFICE",  "FILE_TYPE_PDF",
                                         "FILE_TYPE_CAD",  "FILE_TYPE_SQLite", "FILE_TYPE_OUTLOOK", "FILE_TYPE_PE"};

struct Laid {
  const char* sample;
  const char* ext;
  uint64_t size = 0;  // 0: the sample's length
};

// Samples one after the other in random filler, each at the step after the previous one's end
// plus a gap; one straddles the first window's end. A compound file cut short ends the device.
const Laid kLaid[] = {
    {"sample.mp3", "mp3"},     {"sample.amr", "amr"}, {"sample.ogg", "ogg"},
    {"sample.mp4", "mp4"},     {"sample.mov", "mov"}, {"sample.avi", "avi"},
    {"sample.wav", "wav"},     {"sample.swf", "swf"}, {"compressed.swf", "swf", 764},
    {"word.doc", "doc"},       {"excel.xls", "xls"},  {"powerpoint.ppt", "ppt"},
    {"thumbs.db", "db"},       {"plain.ole", "ole"},  {"sample.pdf", "pdf"},
    {"linearized.pdf", "pdf"}, {"sample.dwg", "dwg"}, {"sample.db", "db"},
    {"sample.exe", "exe"},
};

// The record the scan should deliver, next to the sample's real bytes. The two lengths differ
// where kLaid gives a size of its own.
struct Placed {
  RecordedFile file;
  std::vector<uint8_t> bytes;
};

struct ScanImage {
  std::vector<uint8_t> bytes = RandomBytes(kImageBytes, 2020);
  std::vector<Placed> placed;

  ScanImage() {
    size_t at = 0;
    for (const Laid& l : kLaid) {
      auto data = ReadSample(l.sample);
      // Jumps to 65536 - 512 = 65024, so the samples listed before this one must end below that
      // offset.
      if (std::string(l.sample) == "sample.mp4") at = kWindow - kStep;  // the last step of window 0
      LayAt(bytes, at, data);
      placed.push_back({{at, l.size ? l.size : data.size(), l.ext}, data});
      // Rounds the end up to a step and adds eight more steps, so starts stay on the 512-byte
      // grid: 1000 bytes laid at 0 put the next sample at 1024 + 4096 = 5120.
      at = (at + data.size() + kStep - 1) / kStep * kStep + 4096;
    }
    // Not added to placed, so the scan fails the comparison if it reports this half document.
    auto cut = ReadSample("word.doc");
    cut.resize(cut.size() / 2);
    LayAt(bytes, kImageBytes - cut.size(), cut);
  }

  std::vector<RecordedFile> Expected() const {
    std::vector<RecordedFile> out;
    for (const Placed& p : placed) out.push_back(p.file);
    return out;
  }
};

const ScanImage& Image() {
  // Built on first use and shared by both window runs, which only read it.
  static const ScanImage image;
  return image;
}

// The delegate, types and block sizes are set before DeepScan starts. The records are returned
// right after it, so the scan must be finished when the call returns.
RecordingDelegate RunScan(const std::string& path, int64_t window) {
  RecordingDelegate delegate;
  NSSuperRecover engine;
  engine.setDelegate(&delegate);
  engine.initFileSupport(kTypes);
  engine.SetScanBlockSize(static_cast<int32_t>(kStep));
  engine.SetReadBlockSize(static_cast<int32_t>(window));
  engine.DeepScan(path, 0, 0, 0);
  return delegate;
}

std::vector<uint8_t> SaveThroughRecovery(const NSDeepScanFileModel& record, const std::string& target) {
  NSFileRecovery recovery;
  std::promise<std::optional<std::string>> ended;
  recovery.SaveDeepFile(record, target, {},
                        [&](const std::optional<std::string>& failure) { ended.set_value(failure); });
  // Blocks until the callback has delivered its result, so the target is not read back before the
  // save has ended.
  const auto failure = ended.get_future().get();
  EXPECT_FALSE(failure.has_value()) << *failure;
  return ReadWholeFile(target);
}

class Windows : public testing::TestWithParam<int64_t> {};
}  // namespace

TEST_P(Windows, EverySampleAtItsOffsetWithItsSizeAndTheSavedFilesByteExact) {
  const int64_t window = GetParam();
  TempFile disk(Image().bytes);
  // Scanned by its name in the device folder, as the service does: a save reads only such a device.
  ::setenv("MIRENDALE_DEVICE_DIR", disk.Folder().c_str(), 1);
  const RecordingDelegate d = RunScan("disk.img", window);
  EXPECT_EQ(d.completions, 1);
  EXPECT_EQ(d.Files(), Image().Expected());

  for (const auto& record : d.records) {
    const auto placed = std::find_if(Image().placed.begin(), Image().placed.end(),
                                     [&](const Placed& p) { return p.file.start == record.Base + record.Offset; });
    // Stops here when no sample starts at the record's offset, since the end iterator must not be
    // dereferenced below.
    ASSERT_NE(placed, Image().placed.end());
    // A save reads with the record's window; at 8 MiB one save stands for all (each allocates it).
    std::vector<uint8_t> carved;
    if (window == kWindow || record.Extname == "ogg") {
      carved =
          SaveThroughRecovery(record, disk.Folder() + "/saved-" + std::to_string(record.Offset) + "." + record.Extname);
    } else {
      // Cuts the bytes straight from the image, so for these records the check covers offset and
      // size but not the save.
      const auto from = Image().bytes.begin() + static_cast<std::ptrdiff_t>(record.Base + record.Offset);
      carved.assign(from, from + static_cast<std::ptrdiff_t>(record.FileSize));
    }
    // The comparison below runs over the sample's length and does not check where carved ends, so
    // the recorded size must not be smaller than the sample.
    ASSERT_EQ(carved.size(), record.FileSize);
    // A compressed animation's length field counts its uncompressed bytes: the file is in front.
    EXPECT_TRUE(std::equal(placed->bytes.begin(), placed->bytes.end(), carved.begin())) << record.Extname;
  }
}

INSTANTIATE_TEST_SUITE_P(Scan, Windows, testing::Values(kWindow, kAppWindow),
                         [](const testing::TestParamInfo<int64_t>& info) {
                           // Expects just these two windows: a third would also be named
                           // Window8MiB, and GoogleTest rejects duplicate names.
                           return info.param == kWindow ? std::string("Window64KiB") : std::string("Window8MiB");
                         });

TEST(MediaDocumentTypes, EachIdentifierLoadsItsOwnHandler) {
  for (const std::string& type : kTypes) {
    NSSuperRecover engine;
    engine.initFileSupport(std::vector<std::string>{type});
    ASSERT_EQ(engine.FileInfo().size(), 1u) << type;
    // Room for 20 characters and the terminator; the longest identifier in kTypes has 17.
    char id[21] = {};
    engine.FileInfo()[0]->GetSupportFormat(id);
    EXPECT_EQ(id, type);
  }
}
