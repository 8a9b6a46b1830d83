// A running reader's confinement, read from /proc while it waits on a read the test holds: as
// root it runs as nobody with no capability in any set, the bounding set included; any user's
// reader takes no new privileges, is not dumpable, runs under its filter and holds only its five
// descriptors, so it can open no file.

#include "BytesInMemory.h"
#include "OwnChildren.h"
#include "PictureReader.h"
#include "PictureReaderLimits.h"
#include "ProcText.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::string Canonical(const std::string& path) {
  std::error_code error;
  return std::filesystem::canonical(path, error).string();
}

// This process's child that runs the reader program; 0 when none does.
pid_t ReaderChild() {
  const std::string program = Canonical(PictureReaderProgram());
  for (const pid_t child : OwnChildren()) {
    const std::string exe = Canonical("/proc/" + std::to_string(child) + "/exe");
    // A reader that is not dumpable hides its executable from its own user: its name tells it.
    if (exe == program || (exe.empty() && ProgramOf(child) == std::string("MirendalePictureReader").substr(0, 15)))
      return child;
  }
  return 0;
}

std::string Field(pid_t pid, const char* name) {
  const std::optional<std::string> value = ProcStatusField("/proc/" + std::to_string(pid) + "/status", name);
  if (!value) return "(none)";
  const size_t start = value->find_first_not_of(" \t");
  return start == std::string::npos ? "" : value->substr(start);
}

std::set<std::string> Descriptors(pid_t pid) {
  std::set<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end; !error && it != end;
       it.increment(error))
    names.insert(it->path().filename().string());
  return names;
}

// A reader running under its request's confinement: no rights, no files, its filter and limits.
void ExpectConfined(pid_t reader) {
  SCOPED_TRACE(reader);
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    const std::string uid = std::to_string(nobody != nullptr ? nobody->pw_uid : 65534);
    const std::string gid = std::to_string(nobody != nullptr ? nobody->pw_gid : 65534);
    EXPECT_EQ(Field(reader, "Uid"), uid + "\t" + uid + "\t" + uid + "\t" + uid);
    EXPECT_EQ(Field(reader, "Gid"), gid + "\t" + gid + "\t" + gid + "\t" + gid);
    EXPECT_EQ(Field(reader, "Groups"), "");
    EXPECT_EQ(Field(reader, "CapBnd"), "0000000000000000");
    // Only a process that is not dumpable has its /proc files root's while it runs as nobody.
    struct stat status {};
    ASSERT_EQ(stat(("/proc/" + std::to_string(reader) + "/status").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0u);
    // Only root may look at the descriptors of a process that is not dumpable.
    EXPECT_EQ(Descriptors(reader), (std::set<std::string>{"0", "1", "2", "3", "4"}));
  } else {
    const std::string uid = std::to_string(getuid());
    EXPECT_EQ(Field(reader, "Uid"), uid + "\t" + uid + "\t" + uid + "\t" + uid);
  }
  for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
    EXPECT_EQ(Field(reader, set), "0000000000000000") << set;
  EXPECT_EQ(Field(reader, "NoNewPrivs"), "1");
  // A filter, whose denials answer EPERM to every open.
  EXPECT_EQ(Field(reader, "Seccomp"), "2");
  const std::string limits = ProcText("/proc/" + std::to_string(reader) + "/limits");
  EXPECT_EQ(limits.find("Max address space         unlimited"), std::string::npos) << limits;
  EXPECT_NE(limits.find("Max core file size        0"), std::string::npos) << limits;
}

TEST(ReaderConfinement, AReaderWaitingOnItsFirstReadHoldsNoRightsAndNoFiles) {
  const std::vector<uint8_t> png = EncodedPicture(64, 64, "PNG");
  const PictureReaderRequest request = TileFitOf(png, 32, 32);
  // The slow read is not the reader's time: it waits as long as the test looks.
  std::promise<void> reading, released;
  std::shared_future<void> release = released.get_future().share();
  bool first = true;
  const PictureByteReader read = [&](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
    if (first) {
      first = false;
      reading.set_value();
      release.wait();
    }
    return CopyAt(png, offset, into, length);
  };
  PictureReaderAnswer answer;
  std::thread runner([&] { answer = ReadInPictureReader(request, read); });
  struct Release {
    std::promise<void>& released;
    std::thread& runner;
    ~Release() {
      released.set_value();
      runner.join();
    }
  } releaseAtEnd{released, runner};
  ASSERT_EQ(reading.get_future().wait_for(60s), std::future_status::ready);
  const pid_t reader = ReaderChild();
  ASSERT_NE(reader, 0);

  ExpectConfined(reader);
}

// A spare waiting for its request has already given up its rights; the one given a request runs
// under its confinement as one started for it does, and another spare takes its place.
TEST(ReaderConfinement, SparesStartedAheadHoldNoRightsAndTheOneTakenIsConfined) {
  KeepPictureReadersReady();
  std::set<pid_t> spares;
  for (const auto until = std::chrono::steady_clock::now() + 60s;
       spares.size() < 3 && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
    spares.clear();
    for (const pid_t child : OwnChildren())
      if (Field(child, "NoNewPrivs") == "1") spares.insert(child);
  }
  // Two lean readers and a Qt one.
  ASSERT_EQ(spares.size(), 3u);
  for (const pid_t spare : spares) {
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb", "CapBnd"}) {
      if (geteuid() == 0 || std::string(set) != "CapBnd") {
        EXPECT_EQ(Field(spare, set), "0000000000000000") << set;
      }
    }
    if (geteuid() == 0) {
      EXPECT_NE(Field(spare, "Uid").substr(0, 2), "0\t");
    }
  }
  const std::vector<uint8_t> png = EncodedPicture(64, 64, "PNG");
  std::promise<void> reading, released;
  std::shared_future<void> release = released.get_future().share();
  bool first = true;
  const PictureByteReader read = [&](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
    if (first) {
      first = false;
      reading.set_value();
      release.wait();
    }
    return CopyAt(png, offset, into, length);
  };
  PictureReaderAnswer answer;
  std::thread runner([&] { answer = ReadInPictureReader(TileFitOf(png, 32, 32), read); });
  ASSERT_EQ(reading.get_future().wait_for(60s), std::future_status::ready);
  pid_t reader = 0;
  for (const pid_t child : OwnChildren())
    if (Field(child, "Seccomp") == "2") reader = child;
  EXPECT_EQ(spares.count(reader), 1u);
  if (reader != 0) ExpectConfined(reader);
  released.set_value();
  runner.join();
  EXPECT_EQ(answer.verdict, PictureVerdict::draw);
  EXPECT_EQ(answer.shownWidth, 32u);
  // Three spares again, one of them new.
  std::set<pid_t> after;
  for (const auto until = std::chrono::steady_clock::now() + 60s;
       after.size() < 3 && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
    after.clear();
    for (const pid_t child : OwnChildren())
      if (Field(child, "NoNewPrivs") == "1") after.insert(child);
  }
  EXPECT_EQ(after.size(), 3u);
  EXPECT_EQ(after.count(reader), 0u);
}

}  // namespace
