// Where the reader and player programs may lie and what a start that fails says: as root they run
// from a folder only root may enter (a 0700 home), since they are run through a descriptor of
// this process's; a program that cannot be started, or that exits "not confined", says nothing of
// the picture and is told once; and concurrent starts give a root parent its dumpable state back.

#include "BytesInMemory.h"
#include "MediaBytes.h"
#include "PictureReader.h"
#include "ReaderProcess.h"
#include "ReaderWire.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kStandIn = STAND_IN_READER;

// A temporary folder of the test's own (0700), removed with it.
class OwnFolder {
 public:
  OwnFolder() {
    std::string pattern = std::string(MIRENDALE_BUILD_DIR) + "/tests/spawn-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~OwnFolder() {
    std::error_code error;
    if (!path_.empty()) fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The build's programs copied to `clone`/libexec, as a clone or an installed copy holds them.
void CopyPrograms(const fs::path& clone) {
  fs::create_directories(clone / "libexec");
  for (const char* program : {"MirendalePictureReader", "MirendalePictureReaderQt", "MirendaleMediaPlayer"})
    fs::copy_file(fs::path(MIRENDALE_BUILD_DIR) / "libexec" / program, clone / "libexec" / program);
}

// The faults told while it lives.
class ToldFaults {
 public:
  ToldFaults() {
    TellProgramFaultsTo([this](const ProgramFault& fault) {
      const std::lock_guard lock(mutex_);
      told_.push_back(fault);
    });
  }
  ~ToldFaults() { TellProgramFaultsTo(nullptr); }
  std::vector<ProgramFault> Told() {
    const std::lock_guard lock(mutex_);
    return told_;
  }

 private:
  std::mutex mutex_;
  std::vector<ProgramFault> told_;
};

}  // namespace

TEST(ReaderSpawn, ReadersAndThePlayerRunFromAFolderOnlyRootMayEnter) {
  if (geteuid() != 0) GTEST_SKIP() << "an ordinary user's readers run as that user, which entered the folder";
  const struct {
    const char* name;
    uid_t homeOwner;
  } places[] = {
      {"a 0700 folder of root's", 0},
      {"a folder inside another user's 0700 home", 65534},
  };
  const std::vector<uint8_t> jpeg = EncodedPicture(64, 48, "JPG");
  const std::vector<uint8_t> png = EncodedPicture(64, 48, "PNG");
  // A format the lean reader hands over to the Qt reader.
  const std::vector<uint8_t> ico = EncodedPicture(32, 32, "ICO");
  const std::vector<uint8_t> clip = FixtureBytes("media/clip.mp4");
  ASSERT_FALSE(jpeg.empty() || png.empty() || ico.empty() || clip.empty());
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    const OwnFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path home = folder.path() / "home";
    const fs::path clone = home / "clone";
    CopyPrograms(clone);
    ASSERT_EQ(chown(home.c_str(), place.homeOwner, place.homeOwner), 0);
    ASSERT_EQ(chmod(home.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.path().c_str(), 0700), 0);
    const PictureReaderPrograms programs{(clone / "libexec/MirendalePictureReader").string(),
                                         (clone / "libexec/MirendalePictureReaderQt").string()};
    for (const std::vector<uint8_t>* bytes : {&jpeg, &png, &ico}) {
      const PictureReaderAnswer answer = ReadInPictureReader(TileFitOf(*bytes, 16, 16), ReaderOf(*bytes), programs);
      EXPECT_EQ(answer.end, PictureReaderEnd::answered);
      EXPECT_EQ(answer.verdict, PictureVerdict::draw);
      EXPECT_FALSE(answer.bytes.empty());
    }
    const std::unique_ptr<MediaPlayerProcess> player =
        StartPlayerOn(clip, (clone / "libexec/MirendaleMediaPlayer").string());
    ASSERT_TRUE(player);
    const std::optional<MediaInfo> info = player->Open();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->hasVideo);
    EXPECT_TRUE(info->hasAudio);
  }
}

// Missing, not executable, or no program the kernel runs: the picture is not judged, and the
// program is told once, with its reason.
TEST(ReaderSpawn, AProgramThatCannotBeStartedIsToldOnceAndSaysNothingOfThePicture) {
  const OwnFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const fs::path notExecutable = folder.path() / "not-executable";
  fs::copy_file(kStandIn, notExecutable);
  fs::permissions(notExecutable, fs::perms(0644));
  const fs::path noProgram = folder.path() / "no-program";
  std::ofstream(noProgram) << "no program the kernel runs\n";
  fs::permissions(noProgram, fs::perms(0755));
  const struct {
    const char* name;
    fs::path program;
    const char* reason;
  } cases[] = {
      {"missing", folder.path() / "missing", "No such file or directory"},
      {"not executable", notExecutable, "Permission denied"},
      {"no program", noProgram, "Exec format error"},
  };
  const std::vector<uint8_t> bytes = EncodedPicture(16, 16, "JPG");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToldFaults told;
    for (int again = 0; again < 3; ++again) {
      const PictureReaderAnswer answer =
          ReadInPictureReader(TileFitOf(bytes, 16, 16), ReaderOf(bytes), c.program.string());
      EXPECT_EQ(answer.end, PictureReaderEnd::notStarted);
      EXPECT_EQ(answer.verdict, PictureVerdict::unjudged);
    }
    const std::vector<ProgramFault> faults = told.Told();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].program, c.program.string());
    EXPECT_EQ(faults[0].kind, ProgramFault::Kind::cannotStart);
    EXPECT_EQ(faults[0].reason, c.reason);
    EXPECT_NE(faults[0].Words().find(c.program.string()), std::string::npos);
  }
}

// A reader that would not run unconfined read nothing: its tile stays unjudged, never damaged.
TEST(ReaderSpawn, AReaderThatExitsNotConfinedCouldNotRun) {
  ToldFaults told;
  const std::vector<uint8_t> bytes(100, 0);
  PictureReaderRequest request = TileFitOf(bytes, 16, 16);
  request.aimKB = 11;  // the stand-in's exit "not confined"
  for (int again = 0; again < 2; ++again) {
    const PictureReaderAnswer answer = ReadInPictureReader(request, ReaderOf(bytes), kStandIn);
    EXPECT_EQ(answer.end, PictureReaderEnd::notStarted);
    EXPECT_EQ(answer.verdict, PictureVerdict::unjudged);
  }
  const std::vector<ProgramFault> faults = told.Told();
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].program, kStandIn);
  EXPECT_EQ(faults[0].kind, ProgramFault::Kind::notConfined);
  EXPECT_FALSE(faults[0].reason.empty());
}

// Each child of a root parent clears the memory's dumpable state it shares until its exec; starts
// from several threads at once must still give this process its own state back.
TEST(ReaderSpawn, ConcurrentStartsLeaveARootParentDumpable) {
  if (geteuid() != 0) GTEST_SKIP() << "only a change of user clears the state";
  ASSERT_EQ(prctl(PR_GET_DUMPABLE), 1);
  const auto startSome = [] {
    for (int k = 0; k < 50; ++k) {
      int pair[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) continue;
      const int ours = DescriptorAbove4(pair[0]);
      const int theirs = DescriptorAbove4(pair[1]);
      const int answer = DescriptorAbove4(memfd_create("spawn-test", MFD_CLOEXEC));
      // No arguments: the stand-in exits at once.
      std::optional<ReaderProcess> process = ReaderProcess::Start(kStandIn, {}, theirs, answer);
      if (process) process->Reap();
      for (const int fd : {ours, theirs, answer}) close(fd);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(startSome);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(prctl(PR_GET_DUMPABLE), 1);
}
