/*
 * Drives the extension manager against a fake system, disk source and host, so that no real
 * extension is loaded. A test scripts the fake's answers, calls the manager, then checks the
 * returned value, the load state and the calls the fakes recorded. Two tables run one body over
 * many rows: load outcomes with the state they leave, and read sizes with the block calls they
 * make. Opening or reading a disk needs a successful load first. The last test works on real
 * files, their owners and modes, and runs only as root.
 */
#include <gtest/gtest.h>

#include "FakeKext.h"
#include "NSKextManager.h"

#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct KextFixture : testing::Test {
  // The process id and a counter that lives across tests give each test a home folder of its own,
  // even when test processes run side by side.
  void SetUp() override {
    static int serial = 0;
    host = std::make_shared<fake_kext::Host>(
        std::filesystem::temp_directory_path() /
        ("mirendale-kext-manager-" + std::to_string(::getpid()) + "_" + std::to_string(serial++)));
    auto owned = std::make_unique<fake_kext::Source>();
    // Taken before the move below empties `owned`; from then on the system owns the source, and
    // this pointer serves only to inspect it.
    source = owned.get();
    system = std::make_shared<fake_kext::System>(std::move(owned));
  }
  std::unique_ptr<NSKextManager> Make() { return std::make_unique<NSKextManager>(system, host); }
  // Uses EXPECT because gtest's ASSERT macros return void and cannot stand in a function that
  // returns a value; a failed load is recorded and the test goes on.
  std::unique_ptr<NSKextManager> Ready() {
    auto manager = Make();
    EXPECT_TRUE(manager->LoadKext());
    return manager;
  }

  std::shared_ptr<fake_kext::Host> host;
  std::shared_ptr<fake_kext::System> system;
  fake_kext::Source* source = nullptr;
};

TEST_F(KextFixture, FirstLoadStoresKextScanAndSecondLoadAsksNothing) {
  auto manager = Make();
  // Construction alone stores the setting. `at` throws when the key is missing, so a value never
  // stored fails the test too.
  EXPECT_TRUE(host->values.at("KextScan"));
  EXPECT_TRUE(manager->LoadKext());
  EXPECT_EQ(manager->EKextLoadState(), KextReady);
  EXPECT_EQ(system->loadPaths.size(), 2u);  // load, wait for quiet, load again
  EXPECT_EQ(system->loadPaths[0], host->DesktopUserHome() + "/.sovren/SovrenKext.kext");
  EXPECT_TRUE(host->values.at("AuthorizationKext"));
  EXPECT_TRUE(manager->LoadKext());
  EXPECT_EQ(system->loadPaths.size(), 2u);
}

TEST_F(KextFixture, KextScanOffRefusesAtOnce) {
  // Set before the manager is made, so this also shows that construction keeps a value already
  // stored.
  host->values["KextScan"] = false;
  auto manager = Make();
  EXPECT_FALSE(manager->LoadKext());
  EXPECT_TRUE(system->loadPaths.empty());
  EXPECT_EQ(manager->EKextLoadState(), KextNotLoaded);
}

// Scripted load outcomes and the state they leave.
struct LoadCase {
  // One result for each load call, in order; calls past the end of the list succeed, as the
  // blocked retry below relies on.
  std::vector<int32_t> loads;
  bool serviceOpenable;
  int64_t state;
  bool answer;
};

class KextLoadStates : public KextFixture, public testing::WithParamInterface<LoadCase> {};

TEST_P(KextLoadStates, LoadOutcomeGivesItsState) {
  const auto& c = GetParam();
  system->loadResults = c.loads;
  system->serviceOpenable = c.serviceOpenable;
  auto manager = Make();
  EXPECT_EQ(manager->LoadKext(), c.answer);
  EXPECT_EQ(manager->EKextLoadState(), c.state);
  manager->UnLoadKext();
  // Without a service the extension is still loaded, so both states need one unload call. In the
  // others UnLoadKext asks the system nothing and leaves the state alone: a blocked load stays
  // KextBlocked.
  const bool wasLoaded = c.state == KextReady || c.state == KextNoService;
  EXPECT_EQ(system->unloadCalls, wasLoaded ? 1 : 0);
  EXPECT_EQ(manager->EKextLoadState(), wasLoaded ? KextNotLoaded : c.state);
}

// A row of one result ends at the first load. Rows of two reach the load after the wait, and {0,
// 0} with no service passes both loads and fails only when the service is opened.
INSTANTIATE_TEST_SUITE_P(
    Table, KextLoadStates,
    testing::Values(LoadCase{{0, 0}, true, KextReady, true},
                    LoadCase{{iokit::kKextReturnPolicyRefused}, true, KextBlocked, false},
                    LoadCase{{iokit::kKextReturnBundleMissing}, true, KextLoadFailed, false},
                    LoadCase{{0, 5}, true, KextNotLoaded, false},  // the second load fails: state unchanged
                    LoadCase{{0, 0}, false, KextNoService, false}));

TEST_F(KextFixture, NoServiceRetriesOnlyTheService) {
  system->serviceOpenable = false;
  auto manager = Make();
  EXPECT_FALSE(manager->LoadKext());
  EXPECT_FALSE(manager->LoadKext());
  EXPECT_EQ(manager->EKextLoadState(), KextNoService);
  system->serviceOpenable = true;
  EXPECT_TRUE(manager->LoadKext());
  EXPECT_EQ(manager->EKextLoadState(), KextReady);
  // Three LoadKext calls, yet only the first one's two loads: the later calls try the service
  // alone.
  EXPECT_EQ(system->loadPaths.size(), 2u);
}

TEST_F(KextFixture, BlockedRetriesTheWholeLoad) {
  system->loadResults = {iokit::kKextReturnPolicyRefused};
  auto manager = Make();
  EXPECT_FALSE(manager->LoadKext());
  EXPECT_TRUE(manager->LoadKext());
  // One refused load, then the two of a full successful attempt.
  EXPECT_EQ(system->loadPaths.size(), 3u);
}

TEST_F(KextFixture, OpenDiskTwiceAsksTheExtensionOnce) {
  auto manager = Ready();
  EXPECT_EQ(manager->OpenDisk("sdb"), uint64_t{1} << 30);
  EXPECT_EQ(manager->OpenDisk("sdb"), uint64_t{1} << 30);
  EXPECT_EQ(source->openCalls, 1);
  EXPECT_EQ(manager->OpenDisk(std::string(24, 'x')), 0u);  // no room for the NUL
  EXPECT_EQ(manager->OpenDisk(""), 0u);
  // The two refused names leave the disk opened before them in place.
  EXPECT_EQ(manager->MediaBSD(), "sdb");
}

TEST_F(KextFixture, NothingReadsBeforeTheLoad) {
  auto manager = Make();
  std::vector<uint8_t> data(4096);
  EXPECT_EQ(manager->OpenDisk("sdb"), 0u);
  EXPECT_FALSE(manager->ReadDisk(0, 4096, data.data()));
  EXPECT_TRUE(source->offsets.empty());
}

// A read size and the block calls it makes.
struct SplitCase {
  uint64_t size;
  // Relative to the start of the read; the test adds its own offset.
  std::vector<uint64_t> offsets;
};

class KextBlockSplit : public KextFixture, public testing::WithParamInterface<SplitCase> {};

TEST_P(KextBlockSplit, ReadsWholeBlocksAndStoresOnlyTheSize) {
  auto manager = Ready();
  // ReadDisk without a name reads the disk opened last, so the open has to come first.
  ASSERT_GT(manager->OpenDisk("a"), 0u);
  const uint64_t offset = 1 << 20;
  // The 16 extra bytes keep their 0x11 unless a read writes past its size.
  std::vector<uint8_t> data(GetParam().size + 16, 0x11);
  ASSERT_TRUE(manager->ReadDisk(offset, GetParam().size, data.data()));
  std::vector<uint64_t> expected;
  for (const uint64_t o : GetParam().offsets) expected.push_back(offset + o);
  EXPECT_EQ(source->offsets, expected);
  for (uint64_t i = 0; i < GetParam().size; ++i) {
    ASSERT_EQ(data[i], fake_kext::DiskByte("a", offset + i)) << i;
  }
  EXPECT_EQ(data[GetParam().size], 0x11);  // nothing past the size
}

// The number of calls is the size over 4096, rounded up: 12289 is three blocks and one byte, so a
// fourth block is read for that byte. Of the second block of 5000, only 904 bytes may reach the
// buffer.
INSTANTIATE_TEST_SUITE_P(Table, KextBlockSplit,
                         testing::Values(SplitCase{512, {0}}, SplitCase{4096, {0}}, SplitCase{8192, {0, 4096}},
                                         SplitCase{5000, {0, 4096}},  // the tail is read too
                                         SplitCase{12289, {0, 4096, 8192, 12288}}));

// Both threads share one manager and name their disk in each read. A read covers two blocks and a
// byte of each is checked, so a switch of disk between the two block calls would show as well.
TEST_F(KextFixture, ReadsOfTwoDisksNeverGetTheOtherDisksBytes) {
  auto manager = Ready();
  auto reader = [&](const std::string& name, bool& ok) {
    std::vector<uint8_t> data(8192);
    ok = true;
    for (int i = 0; i < 200 && ok; ++i) {
      const uint64_t offset = static_cast<uint64_t>(i) * 4096;
      ok = manager->ReadDisk(name, offset, data.size(), data.data()) &&
           data[0] == fake_kext::DiskByte(name, offset) && data[8191] == fake_kext::DiskByte(name, offset + 4096);
    }
  };
  // False until its thread has run. Each thread writes only its own flag, and the flags are read
  // after the joins, so they need no lock.
  bool okA = false;
  bool okB = false;
  std::thread a(reader, "a", std::ref(okA));
  std::thread b(reader, "b", std::ref(okB));
  a.join();
  b.join();
  EXPECT_TRUE(okA);
  EXPECT_TRUE(okB);
}

TEST_F(KextFixture, CopiesTheBundleResourceIntoTheHomeFolderOnce) {
  auto manager = Make();
  EXPECT_FALSE(manager->KextCopyPath().has_value());  // no resource, no copy
  const auto resource = std::filesystem::path(host->ResourceDir()) / "SovrenKext.kext" / "Contents";
  std::filesystem::create_directories(resource);
  std::ofstream(resource / "Info.plist") << "plist";
  const auto copy = manager->KextCopyPath();
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(*copy, host->DesktopUserHome() + "/.sovren/SovrenKext.kext");
  EXPECT_TRUE(std::filesystem::exists(*copy + "/Contents/Info.plist"));
  // With the whole bundle resource gone, the next answer can come only from the copy in the home
  // folder.
  std::filesystem::remove_all(resource.parent_path());
  EXPECT_EQ(manager->KextCopyPath(), copy);  // the copy is reused
}

// The bundle lies in the user's home: a link planted in it must not lead root's clean-up to
// another file or folder, nor may a second name of a file kept elsewhere.
TEST_F(KextFixture, LoadingGivesTheBundleToRootWithoutFollowingLinks) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root hands the bundle to root";
  namespace fs = std::filesystem;
  const fs::path home = host->DesktopUserHome();
  const fs::path bundle = home / ".sovren" / "SovrenKext.kext";
  fs::create_directories(bundle / "Contents");
  std::ofstream(bundle / "Contents" / "Info.plist") << "plist";
  const fs::path outsideFile = home / "notes.txt";
  const fs::path outsideFolder = home / "Documents";
  const fs::path secondName = home / "kept.txt";
  std::ofstream(outsideFile) << "mine";
  std::ofstream(secondName) << "mine too";
  fs::create_directories(outsideFolder);
  fs::create_symlink(outsideFile, bundle / "Contents" / "link-to-file");
  fs::create_symlink(outsideFolder, bundle / "link-to-folder");
  // A hard link is the same file under another name, not a link to follow: changing the owner
  // through the bundle would change kept.txt as well, so refusing to follow links is not enough.
  fs::create_hard_link(secondName, bundle / "Contents" / "second-name");
  constexpr uid_t kUser = 65534;
  // Everything starts with a user other than root and mode 0755, whatever the umask, so both a
  // change and its absence can be seen.
  for (const fs::path& path : {bundle.parent_path(), bundle, bundle / "Contents", bundle / "Contents" / "Info.plist",
                               outsideFile, outsideFolder, secondName}) {
    ASSERT_EQ(::chown(path.c_str(), kUser, kUser), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0) << path;
  }

  auto manager = Make();
  ASSERT_TRUE(manager->LoadKext());

  struct Expected {
    fs::path path;
    uid_t owner;
    mode_t mode;
  };
  for (const Expected& expected : {Expected{bundle, 0, 0700}, Expected{bundle / "Contents", 0, 0700},
                                   Expected{bundle / "Contents" / "Info.plist", 0, 0700},
                                   Expected{outsideFile, kUser, 0755}, Expected{outsideFolder, kUser, 0755},
                                   Expected{secondName, kUser, 0755}}) {
    struct stat seen {};
    // lstat describes the path itself and never what a link leads to.
    ASSERT_EQ(::lstat(expected.path.c_str(), &seen), 0) << expected.path;
    EXPECT_EQ(seen.st_uid, expected.owner) << expected.path;
    // The mask drops the file type and keeps the setuid, setgid and sticky bits, so 0700 also
    // means that none of these is set.
    EXPECT_EQ(seen.st_mode & 07777, expected.mode) << expected.path;
  }
  struct stat link {};
  ASSERT_EQ(::lstat((bundle / "link-to-folder").c_str(), &link), 0);
  EXPECT_EQ(link.st_uid, 0u) << "the link itself belongs to root";
}

}  // namespace
