// A whole deleted-file scan and a recovery through the real service executable, on the FAT32
// fixture image.
#include "BuiltService.h"
#include "FixtureImages.h"
#include "NSFileRecoveryManager.h"
#include "NSScanDataManager.h"
#include "QtTestLoop.h"
#include "XPCTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace {

// GoogleTest builds a new instance for each test, so every test unpacks its own image. The image
// path is used in two halves: its folder goes to UseBuiltService and its file name serves as the
// BSD name, so both must come from the same path.
class RealServiceScan : public testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    image = UnpackFixtureImage("fat32");
    // A fatal failure here skips the test body, but TearDown still runs, so ForgetBuiltService can
    // be called without a preceding UseBuiltService.
    ASSERT_FALSE(image.empty());
    UseBuiltService(std::filesystem::path(image).parent_path());
  }
  void TearDown() override {
    ForgetBuiltService();
  }
  std::string BsdName() const { return std::filesystem::path(image).filename(); }

  // Runs a deleted-file scan to its end; false when it has not ended within a minute.
  bool Scan(std::shared_ptr<NSScanDataManager>& driver) {
    driver = NSScanDataManager::Create();
    // The handler holds its own reference to the counter, so a completion that arrives after a
    // timeout still writes to live memory.
    auto ended = std::make_shared<std::atomic<int>>(0);
    // Set before the scan starts, so that an early completion is not missed.
    driver->setHandlerScanComplete([ended](const std::optional<std::string>&) { ++*ended; });
    driver->DeleteScanFile(BsdName(), "", "msdos", "MS-DOS (FAT32)",
                           {"IMAGE", "DOCUMENT", "PACKAGE", "AUDIO", "VIDEO", "OTHER"});
    return SpinUntil([&] { return *ended > 0; }, std::chrono::seconds(60));
  }

  TemporaryRuntime runtime;
  std::string image;
};

constexpr const char* kNoEnd = "the deleted-file scan of the FAT32 image did not end";

TEST_F(RealServiceScan, DeletedFileScanCollectsExactlyTheManifestsDeletedFiles) {
  std::shared_ptr<NSScanDataManager> driver;
  ASSERT_TRUE(Scan(driver)) << kNoEnd;
  // A missing text and an empty one both mean success. The message dereferences the optional only
  // on failure, when it is known to hold a value.
  ASSERT_FALSE(driver->ScanErrInfo().has_value() && !driver->ScanErrInfo()->empty()) << *driver->ScanErrInfo();
  std::vector<NSFileDataPtr> deleted;
  for (const NSFileDataPtr& file : driver->AllScanFileList()) {
    // Fatal, because the lines below dereference this pointer.
    ASSERT_TRUE(file->DeletedFile());
    EXPECT_EQ(file->ScanMode(), FileScanModeDeleted);
    if (file->DeletedFile()->DeleteMark) deleted.push_back(file);
  }
  // Every deleted file of the manifest is collected once (empty files are never reported, and a
  // deleted entry whose slots a later file took is gone); nothing else is collected as deleted.
  std::vector<bool> used(deleted.size(), false);
  for (const ManifestEntry& entry : ReadManifest("fat32")) {
    if (entry.state != ManifestState::Deleted || entry.size == 0) continue;
    const std::string name = std::filesystem::path(entry.path).filename();
    bool matched = false;
    // Each collected file can satisfy only one manifest entry: two entries with the same name and
    // size need two collected files, since the first match sets its used flag.
    for (size_t i = 0; i < deleted.size() && !matched; ++i) {
      if (used[i] || deleted[i]->FileSize() != entry.size) continue;
      if (!ReportedNameMatches(deleted[i]->FileName().value_or(""), name, true)) continue;
      used[i] = matched = true;
    }
    // A damaged entry may be missing, but if it was found it is still marked as used, so the
    // reverse check below accepts it.
    EXPECT_TRUE(matched || !entry.intact) << entry.path;
  }
  for (size_t i = 0; i < deleted.size(); ++i)
    EXPECT_TRUE(used[i]) << "not a deleted file of the manifest: " << deleted[i]->FileName().value_or("");
  EXPECT_EQ(driver->TypeList()[0]->ScanFileListNum(), static_cast<size_t>(driver->AllFileNum()));
}

TEST_F(RealServiceScan, RecoveryWritesAFoundFileByteForByte) {
  std::shared_ptr<NSScanDataManager> driver;
  ASSERT_TRUE(Scan(driver)) << kNoEnd;
  // The largest intact deleted file of the manifest.
  const ManifestEntry* chosen = nullptr;
  // Kept in a named vector because chosen points into it until the final hash comparison.
  std::vector<ManifestEntry> manifest = ReadManifest("fat32");
  // The strict comparison keeps the first of equals: sizes 10, 40, 40 select the second entry.
  for (const ManifestEntry& entry : manifest)
    if (entry.state == ManifestState::Deleted && entry.intact && (!chosen || entry.size > chosen->size))
      chosen = &entry;
  ASSERT_NE(chosen, nullptr);
  NSFileDataPtr file;
  for (const NSFileDataPtr& each : driver->AllScanFileList())
    if (each->FileName() == std::filesystem::path(chosen->path).filename().string()) file = each;
  ASSERT_TRUE(file);

  diskarbitration::DADescription description;
  description[diskarbitration::kDAMediaBSDName] = BsdName();
  description[diskarbitration::kDAVolumeKind] = std::string("msdos");
  description[diskarbitration::kDAVolumeType] = std::string("MS-DOS (FAT32)");
  NSDiskModelPtr disk = NSDiskModel::Create(description, QString::fromStdString(BsdName()));

  auto client = NSFileRecoveryManager::Create();
  std::atomic<bool> ended{false};
  std::optional<std::string> failure;
  // The text is stored before the atomic flag, so once the wait sees ended as true, failure can be
  // read.
  client->setHandler([&](const std::optional<std::string>& text) {
    failure = text;
    ended = true;
  });
  std::string target = runtime.path() + "/recovered.bin";
  client->SaveDeleteFile(file->DeletedFile(), disk, file->ScanMode(), target);
  ASSERT_TRUE(SpinUntil([&] { return ended.load(); }, std::chrono::seconds(60)));
  EXPECT_TRUE(!failure || failure->empty()) << *failure;
  std::ifstream in(target, std::ios::binary);
  // If the target was not written, the stream yields no bytes and the hash comparison is made
  // against empty data.
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(Sha256Hex(bytes), chosen->sha256);
}

}  // namespace
