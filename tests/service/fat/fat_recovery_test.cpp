// NSFileRecovery used directly: FAT-family files of the fixture images recovered byte for
// byte, the failure texts, exclusive creation, and exact deep-file copies.
#include "RecoveryFailure.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "CFAT32Volume.h"
#include "FixtureVolume.h"
#include "NSDeepScanFileModel.h"
#include "NSFileRecovery.h"
#include "NSRecoverFileFAT32.h"
#include "RecordingDelegate.h"
#include "ScanExFAT.h"
#include "ScanFAT16.h"
#include "ScanFAT32.h"
#include "SyntheticVolume.h"

namespace {

namespace fs = std::filesystem;

// Both the scans and the saves get this same root, so the paths in the records and the root given
// to the writer agree.
const std::string kRoot = "/Volumes/Fixture/";

// What the callbacks of one save reported. A failure of nullopt means success only if the end
// callback ran, because it is also the starting value; endCalls tells the two apart and shows a
// second call.
struct SaveResult {
  bool ended = false;
  int endCalls = 0;
  std::optional<std::string> failure;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
};

// Returns the whole file as bytes. A file that can't be opened gives an empty vector, the same as
// an empty file, so tests that expect no file check fs::exists instead.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the chosen name over the X characters in place, so this must be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/mirendale-save-XXXXXX";
    m_Path = ::mkdtemp(pattern);
  }
  ~TempFolder() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(m_Path, ec);
  }
  // Only builds the path and creates nothing, so the save under test is what makes the file.
  std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

 private:
  std::string m_Path;
};

// Runs one save and collects its callbacks. The lambdas write to a local by reference and nothing
// waits for them, so this depends on SaveDeleteFile calling the end callback before it returns;
// SaveDeep below is the variant that waits.
SaveResult SaveDeleted(NSFileRecovery& recovery, const NSDeletedFileModel& model, const std::string& target,
                       const std::string& bsd, const std::string& kind, const std::string& type,
                       uint64_t scanMode = 0) {
  SaveResult result;
  recovery.SaveDeleteFile(
      model, target, bsd, kRoot, kind, type, scanMode,
      [&](uint64_t total, uint64_t done) { result.progress.emplace_back(total, done); },
      [&](const std::optional<std::string>& failure) {
        result.ended = true;
        ++result.endCalls;
        result.failure = failure;
      });
  return result;
}

// One image with the arguments its saves need. A scanMode of 2 makes Scan run the formatted scan
// and is also handed to the save, so the record and the way it is read belong together.
struct ImageCase {
  std::string image;
  std::string kind;
  std::string type;
  uint64_t scanMode;
};

// Picks the scanner by the start of the image name, so "fat16" and "fat16-formatted" share one; a
// name with neither FAT prefix goes to the exFAT scanner. The records are returned by value
// because the delegate ends with this call.
std::vector<NSDeletedFileModel> Scan(const ImageCase& c, const std::string& bsd) {
  RecordingDelegate delegate;
  const bool formatted = c.scanMode == 2;
  if (c.image.rfind("fat16", 0) == 0) {
    ScanFAT16 s;
    s.delegate = &delegate;
    // The cast to void gives both arms of the conditional the same type.
    formatted ? (void)s.formattedScan(bsd, kRoot) : s.scan(bsd, kRoot, kRoot);
  } else if (c.image.rfind("fat32", 0) == 0) {
    ScanFAT32 s;
    s.delegate = &delegate;
    formatted ? s.formattedScan(bsd, kRoot) : s.scan(bsd, kRoot, kRoot);
  } else {
    ScanExFAT s;
    s.delegate = &delegate;
    formatted ? s.formattedScan(bsd, kRoot) : s.scan(bsd, kRoot, kRoot);
  }
  return delegate.records;
}

const ImageCase kFat32{"fat32", "msdos", "MS-DOS (FAT32)", 0};

class FixtureRecoveryTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(FixtureRecoveryTest, RecoversEveryIntactUnfragmentedDeletedFileByteForByte) {
  const ImageCase& c = GetParam();
  FixtureVolume volume(c.image);
  ASSERT_TRUE(volume.ok);
  const std::vector<NSDeletedFileModel> records = Scan(c, volume.bsdName);
  NSFileRecovery recovery;
  TempFolder out;
  int recovered = 0;
  for (const ManifestEntry& entry : ReadManifest(c.image)) {
    // Only files whose bytes can still be read as one unbroken run are expected back. Live files
    // are covered by the chain test below, and empty ones are not reported by the scans.
    if (entry.state == ManifestState::Live || !entry.intact || entry.fragmented || entry.size == 0) continue;
    std::string folder, name;
    SplitManifestPath(entry.path, folder, name);
    if (c.scanMode == 2 && folder.empty()) continue;  // the old root is gone after a format
    // The record's folder is not compared, so the name together with the size has to identify the
    // file within an image.
    const auto record = std::find_if(records.begin(), records.end(), [&](const NSDeletedFileModel& r) {
      return RecordingDelegate::NameMatches(r.FileName, name, r.DeleteMark) && r.FileSize == entry.size;
    });
    ASSERT_NE(record, records.end()) << entry.path;
    // Targets are numbered by the count of files recovered so far, so two manifest files with the
    // same name in different folders don't collide in the exclusive create.
    const std::string target = out / std::to_string(recovered);
    const SaveResult result = SaveDeleted(recovery, *record, target, volume.bsdName, c.kind, c.type, c.scanMode);
    EXPECT_EQ(result.endCalls, 1) << entry.path;
    EXPECT_EQ(result.failure, std::nullopt) << entry.path;
    EXPECT_EQ(Sha256Hex(ReadFile(target)), entry.sha256) << entry.path;
    // Stops the test here because back() on an empty vector is undefined.
    ASSERT_FALSE(result.progress.empty());
    EXPECT_EQ(result.progress.back(), std::make_pair(entry.size, entry.size)) << entry.path;
    ++recovered;
  }
  // Without this the test would pass with nothing checked if the filters above skipped every
  // manifest entry.
  EXPECT_GT(recovered, 0);
}

INSTANTIATE_TEST_SUITE_P(Images, FixtureRecoveryTest,
                         ::testing::Values(ImageCase{"fat16", "msdos", "MS-DOS (FAT16)", 0},
                                           ImageCase{"fat32", "msdos", "MS-DOS (FAT32)", 0},
                                           ImageCase{"exfat", "exfat", "ExFAT", 0},
                                           ImageCase{"fat16-formatted", "msdos", "MS-DOS (FAT16)", 2},
                                           ImageCase{"fat32-formatted", "msdos", "MS-DOS (FAT32)", 2},
                                           ImageCase{"exfat-formatted", "exfat", "ExFAT", 2}),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "fat16-formatted" becomes "fat16_formatted".
                           std::string n = info.param.image;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

// The file's clusters are not contiguous, so reading onward from the start cluster would give
// other bytes. A matching hash shows that the save went through the FAT chain.
TEST(FatRecoveryTest, LiveFragmentedFileFollowsItsChain) {
  FixtureVolume volume("fat32");
  ASSERT_TRUE(volume.ok);
  const std::vector<NSDeletedFileModel> records = Scan(kFat32, volume.bsdName);
  const auto record = std::find_if(records.begin(), records.end(),
                                   [](const NSDeletedFileModel& r) { return r.FileName == "fragmented-live.txt"; });
  ASSERT_NE(record, records.end());
  NSFileRecovery recovery;
  TempFolder out;
  const SaveResult result = SaveDeleted(recovery, *record, out / "f", volume.bsdName, "msdos", "MS-DOS (FAT32)");
  EXPECT_EQ(result.failure, std::nullopt);
  const std::vector<ManifestEntry> manifest = ReadManifest("fat32");
  const auto entry = std::find_if(manifest.begin(), manifest.end(),
                                  [](const ManifestEntry& e) { return e.path == "/Frag/fragmented-live.txt"; });
  ASSERT_NE(entry, manifest.end());
  EXPECT_EQ(Sha256Hex(ReadFile(out / "f")), entry->sha256);
}

// A copy of the fat32 image cut short inside a file's clusters.
struct TruncatedFat32 {
  // Supplies the directory that holds the cut image. It is a member so that it lives as long as
  // the struct, since the device folder variable still points there during the saves.
  SyntheticVolume folder{0};
  std::string bsd = "cut.img";
  NSDeletedFileModel record;
  // Set last, so each early return in the constructor leaves it false. Tests must assert it before
  // using the record.
  bool ok = false;

  TruncatedFat32() {
    FixtureVolume volume("fat32");
    if (!volume.ok) return;
    const std::vector<NSDeletedFileModel> records = Scan(kFat32, volume.bsdName);
    const auto found = std::find_if(records.begin(), records.end(),
                                    [](const NSDeletedFileModel& r) { return r.FileName == "Annual Archive Log.log"; });
    if (found == records.end()) return;
    record = *found;
    // Byte offset of the cluster ten after the file's first, and the new length of the copy. With
    // a start cluster of 5, clusters 5 to 14 stay and everything from cluster 15 on is gone.
    uint64_t cut = 0;
    {
      CFAT32Volume fat(volume.bsdName, U"/");
      if (!fat.m_bOpened || !fat.Heap().ClusterOffset(record.StartCluster + 10, cut)) return;
    }
    const std::string path = folder.Dir() + "/" + bsd;
    // The cut is made on a copy, so the fixture image keeps its full length.
    fs::copy_file(volume.imagePath, path);
    fs::resize_file(path, cut);
    ::setenv("MIRENDALE_DEVICE_DIR", folder.Dir().c_str(), 1);
    ok = true;
  }
};

TEST(FatRecoveryTest, FailedReadsEndWithTheReadFailureInEveryMode) {
  TruncatedFat32 cut;
  ASSERT_TRUE(cut.ok);
  NSFileRecovery recovery;
  TempFolder out;
  // Chain (live file), run (no estimate), and run (formatted scan).
  NSDeletedFileModel noEstimate = cut.record;
  noEstimate.PerRecoverSuccess = 0;
  // Each pair is a record and its scan mode. The same file is used throughout; only the estimate
  // and the mode change, and these select how the writer finds the clusters.
  const std::vector<std::pair<NSDeletedFileModel, uint64_t>> cases = {
      {cut.record, 0}, {noEstimate, 0}, {cut.record, 2}};
  int n = 0;
  for (const auto& [model, mode] : cases) {
    const SaveResult result =
        SaveDeleted(recovery, model, out / std::to_string(n++), cut.bsd, "msdos", "MS-DOS (FAT32)", mode);
    EXPECT_EQ(result.endCalls, 1);
    EXPECT_EQ(result.failure, std::optional<std::string>("[恢复失败] 数据读取失败")) << "mode " << mode;
    // n was already raised in the call above, so n - 1 names this round's target: the first round
    // saves to "0", leaves n at 1 and checks "0". A save that fails midway must leave no partial
    // file.
    EXPECT_FALSE(fs::exists(out / std::to_string(n - 1))) << "mode " << mode;
  }
  NSRecoverFileFAT32 writer;
  // A request for zero bytes gives nullopt, not an empty buffer.
  EXPECT_EQ(writer.GetData(cut.record, cut.bsd, kRoot, 0, 0), std::nullopt);
  // The first 4096 bytes lie before the cut, as ten clusters of at least 512 bytes make 5120 or
  // more. The head is therefore readable although saving the whole file fails.
  const std::optional<std::vector<uint8_t>> head = writer.GetData(cut.record, cut.bsd, kRoot, 0, 4096);
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->size(), 4096u);
}

TEST(FatRecoveryTest, RecordsReachingPastTheVolumeFailWithoutCreatingTheTarget) {
  // spoil changes a copy of a good record so that one property is out of range. The failure text
  // has a default, which only the live FAT32 case replaces.
  struct Case {
    std::string label;
    ImageCase image;
    std::function<void(NSDeletedFileModel&)> spoil;
    std::string failure = "[恢复失败] 数据读取失败";
  };
  const ImageCase exfat{"exfat", "exfat", "ExFAT", 0};
  const std::vector<Case> cases = {
      {"fat32 deleted, start past the volume", kFat32,
       [](NSDeletedFileModel& m) {
         m.DeleteMark = true;
         // This is cluster 268,435,440, far beyond the image but still an ordinary 28-bit FAT32
         // number, below the bad-cluster and end-of-chain marks. It is therefore refused for its
         // position and not as a marker.
         m.StartCluster = 0x0FFFFFF0;
       }},
      // A live file is read along its chain, which then does not match its size.
      {"fat32 live, start past the volume", kFat32, [](NSDeletedFileModel& m) { m.StartCluster = 0x0FFFFFF0; },
       "[恢复失败] 找不到恢复相关信息"},
      {"fat32 formatted, start past the volume",
       {"fat32", "msdos", "MS-DOS (FAT32)", 2},
       [](NSDeletedFileModel& m) { m.StartCluster = 0x0FFFFFF0; }},
      {"exfat, a size of 2^40 bytes", exfat,
       [](NSDeletedFileModel& m) {
         m.DeleteMark = true;
         // The start cluster stays valid, so only the length leads out of the volume. The ull
         // suffix matters, as shifting a 32-bit int by 40 is undefined.
         m.FileSize = 1ull << 40;
       }},
  };
  TempFolder out;
  NSFileRecovery recovery;
  int n = 0;
  for (const Case& c : cases) {
    // Opened anew for each case, and the scan is repeated with it, so the record and device name
    // always come from the volume being read.
    FixtureVolume volume(c.image.image);
    ASSERT_TRUE(volume.ok);
    const std::vector<NSDeletedFileModel> records = Scan(c.image, volume.bsdName);
    // A live file of several clusters, whatever the order the scan lists the volume's files in.
    const auto live = std::find_if(records.begin(), records.end(), [](const NSDeletedFileModel& r) {
      return r.FileName == "Quarterly Budget Summary.csv";
    });
    ASSERT_NE(live, records.end()) << c.label;
    NSDeletedFileModel model = *live;
    c.spoil(model);
    const std::string target = out / std::to_string(n++);
    const SaveResult result =
        SaveDeleted(recovery, model, target, volume.bsdName, c.image.kind, c.image.type, c.image.scanMode);
    EXPECT_EQ(result.endCalls, 1) << c.label;
    EXPECT_EQ(result.failure, c.failure) << c.label;
    EXPECT_FALSE(fs::exists(target)) << c.label;
  }
}

TEST(FatRecoveryTest, TargetsAreCreatedExclusivelyAndNeverThroughALink) {
  FixtureVolume volume("fat32");
  ASSERT_TRUE(volume.ok);
  const std::vector<NSDeletedFileModel> records = Scan(kFat32, volume.bsdName);
  ASSERT_FALSE(records.empty());
  NSFileRecovery recovery;
  TempFolder out;
  { std::ofstream(out / "taken") << "keep me"; }
  // The link dangles on purpose: a plain create would follow it and make "elsewhere". The check
  // after the loop shows that this did not happen.
  fs::create_symlink(out / "elsewhere", out / "link");
  for (const std::string name : {"taken", "link"}) {
    const SaveResult result = SaveDeleted(recovery, records[0], out / name, volume.bsdName, "msdos", "MS-DOS (FAT32)");
    // A name taken before the save: told as a file of that name that appeared, nothing replaced.
    EXPECT_EQ(result.failure, std::optional<std::string>(kRecoveryNameTaken)) << name;
  }
  EXPECT_EQ(ReadFile(out / "taken"), std::vector<uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
  EXPECT_FALSE(fs::exists(out / "elsewhere"));

  // A new target gets 0666 less the file-creation mask.
  const mode_t old = ::umask(022);
  // The mask is fixed at 022 around this save, giving 0666 & ~022 = 0644 whatever the caller's
  // shell uses. It belongs to the whole process, so it is put back straight after.
  SaveDeleted(recovery, records[0], out / "new", volume.bsdName, "msdos", "MS-DOS (FAT32)");
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat((out / "new").c_str(), &st), 0);
  // st_mode also holds the file type, so only the permission bits are compared.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(FatRecoveryTest, KindsWithoutAWriterEndWithTheMissingInformationText) {
  NSFileRecovery recovery;
  TempFolder out;
  NSDeletedFileModel model;
  model.FileSize = 10;
  // Kind names are matched with their case: "MSDOS" fails here although "msdos" has a writer.
  for (const std::string kind : {"hfs", "NTFS", "MSDOS", "apfs", "ntfs"}) {
    // Only the lower-case name is skipped; "NTFS" must fail even when that writer exists.
    if (kind == "ntfs" && recovery.RecoverFileNTFS) continue;  // an NTFS writer is built in
    const SaveResult result = SaveDeleted(recovery, model, out / kind, "disk0s1", kind, "");
    EXPECT_EQ(result.endCalls, 1) << kind;
    EXPECT_EQ(result.failure, std::optional<std::string>("[恢复失败] 找不到恢复相关信息")) << kind;
    EXPECT_FALSE(fs::exists(out / kind)) << kind;
  }
  // The kind and type are valid here, so the empty device name alone causes the failure.
  const SaveResult noDevice = SaveDeleted(recovery, model, out / "x", "", "msdos", "MS-DOS (FAT32)");
  EXPECT_EQ(noDevice.failure, std::optional<std::string>("[恢复失败] 找不到恢复相关信息"));
}

// Deep-file saves over a patterned device.
struct PatternDevice {
  SyntheticVolume folder{0};
  std::string bsd = "pattern.img";
  static constexpr uint64_t kBytes = 1 << 20;
  // The offset / 251 term keeps the pattern from repeating every 256 bytes: Byte(0) is 0 but
  // Byte(256) is (1792 + 1) & 0xFF = 1. A copy shifted by a whole 256 bytes would thus show up in
  // the comparison.
  static uint8_t Byte(uint64_t offset) { return uint8_t((offset * 7 + offset / 251) & 0xFF); }
  PatternDevice() {
    std::vector<uint8_t> bytes(kBytes);
    for (uint64_t i = 0; i < kBytes; ++i) bytes[i] = Byte(i);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // any save opens the device.
    std::ofstream(folder.Dir() + "/" + bsd, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ::setenv("MIRENDALE_DEVICE_DIR", folder.Dir().c_str(), 1);
  }
};

// Runs a deep save and blocks until its end callback fires, so callers can look at the target and
// the result at once. The result is held through a shared pointer that both callbacks copy.
SaveResult SaveDeep(NSFileRecovery& recovery, const NSDeepScanFileModel& model, const std::string& target) {
  auto result = std::make_shared<SaveResult>();
  std::promise<void> ended;
  auto done = ended.get_future();
  recovery.SaveDeepFile(
      model, target, [result](uint64_t total, uint64_t written) { result->progress.emplace_back(total, written); },
      [result, &ended](const std::optional<std::string>& failure) {
        result->failure = failure;
        ++result->endCalls;
        // Must come after the fields are filled, because it releases the waiting thread, which
        // then reads them. A second end call would make set_value throw.
        ended.set_value();
      });
  // The time limit turns a save that never ends into a test failure instead of a hang.
  EXPECT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  return *result;
}

TEST(DeepFileSaveTest, CopiesExactlyAnUnalignedRange) {
  PatternDevice device;
  NSFileRecovery recovery;
  TempFolder out;
  NSDeepScanFileModel model;
  // Base and Offset add up: the range starts at 8192 + 1000 = 9192 and ends before 19192. Neither
  // is a multiple of 512, so both edges fall inside a sector.
  model.Base = 8192;
  model.Offset = 1000;  // not a multiple of the 512-byte step
  model.FileSize = 10000;
  model.ReadBlockSize = 4096;
  model.ScanBlockSize = 512;
  model.VolumeName = device.bsd;
  const SaveResult result = SaveDeep(recovery, model, out / "deep");
  EXPECT_EQ(result.failure, std::nullopt);
  std::vector<uint8_t> expected;
  for (uint64_t i = 0; i < model.FileSize; ++i) expected.push_back(PatternDevice::Byte(9192 + i));
  EXPECT_EQ(ReadFile(out / "deep"), expected);
  // One read for the whole range, not steps of the scan's window.
  const std::vector<std::pair<uint64_t, uint64_t>> progress = {{10000, 0}, {10000, 10000}};
  EXPECT_EQ(result.progress, progress);
}

TEST(DeepFileSaveTest, RangePastTheDeviceAndADeviceOutsideTheFolderFail) {
  PatternDevice device;
  NSFileRecovery recovery;
  TempFolder out;
  NSDeepScanFileModel model;
  // The range starts at 1,048,576 - 4,096 = 1,044,480 and runs 4,096 bytes past the end. Its first
  // half is readable, so this checks that a short read fails the save and leaves no file.
  model.Base = PatternDevice::kBytes - 4096;
  model.FileSize = 8192;
  model.ScanBlockSize = 512;
  model.VolumeName = device.bsd;
  EXPECT_EQ(SaveDeep(recovery, model, out / "past").failure, std::optional<std::string>("[恢复失败] 数据读取失败"));
  EXPECT_FALSE(fs::exists(out / "past"));
  model.VolumeName = "no-such-disk";
  // Puts the range back inside the device size, so only the device name can be the reason for the
  // failure.
  model.Base = 0;
  EXPECT_EQ(SaveDeep(recovery, model, out / "none").failure, std::optional<std::string>("[恢复失败] 数据读取失败"));
  EXPECT_FALSE(fs::exists(out / "none"));
  // The record names the device by its path: only a device of the device folder is read.
  model.VolumeName = device.folder.Dir() + "/" + device.bsd;
  EXPECT_EQ(SaveDeep(recovery, model, out / "path").failure, std::optional<std::string>("[恢复失败] 数据读取失败"));
  EXPECT_FALSE(fs::exists(out / "path"));
}

TEST(DeepFileSaveTest, EmptyFileAndExistingTarget) {
  PatternDevice device;
  NSFileRecovery recovery;
  TempFolder out;
  NSDeepScanFileModel model;
  model.ScanBlockSize = 512;
  model.VolumeName = device.bsd;
  // FileSize keeps its default of zero. The save must still create the target and report progress
  // at start and end, with both totals zero.
  const SaveResult empty = SaveDeep(recovery, model, out / "empty");
  EXPECT_EQ(empty.failure, std::nullopt);
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(empty.progress, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 0}, {0, 0}}));
  EXPECT_EQ(fs::file_size(out / "empty"), 0u);
  // The file left by the first save now blocks the same name, even though it is empty.
  EXPECT_EQ(SaveDeep(recovery, model, out / "empty").failure, std::optional<std::string>(kRecoveryNameTaken));
}

}  // namespace
