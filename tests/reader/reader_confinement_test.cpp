// A running reader's confinement, read from /proc while it waits on a read the test holds: as
// root it runs as a user of its own with no capability in any set, the bounding set included;
// any user's reader takes no new privileges, is not dumpable, runs under its filter and holds
// only its five descriptors, so it can open no file. And what the confinement refuses, tried from
// inside it: a stand-in built from the reader's own confinement code, started by the product's
// spawn.

#include "BytesInMemory.h"
#include "OwnChildren.h"
#include "PictureReader.h"
#include "PictureReaderLimits.h"
#include "ReaderProcess.h"
#include "ReaderWire.h"
#include "ProcText.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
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

// Root of the machine, not of a user namespace (a container's root): its readers run as users of
// their own; a namespace's root gives them namespaces of their own, as any other user does.
bool MachineRoot() {
  unsigned long long inside = 1, outside = 1, count = 0;
  return geteuid() == 0 &&
         std::sscanf(ProcText("/proc/self/uid_map").c_str(), "%llu %llu %llu", &inside, &outside, &count) == 3 &&
         inside == 0 && outside == 0 && count == 4294967295ull;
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
  if (MachineRoot()) {
    const std::string id = std::to_string(ReaderProcess::kFirstReaderUid + static_cast<uid_t>(reader));
    EXPECT_EQ(Field(reader, "Uid"), id + "\t" + id + "\t" + id + "\t" + id);
    EXPECT_EQ(Field(reader, "Gid"), id + "\t" + id + "\t" + id + "\t" + id);
    EXPECT_EQ(Field(reader, "Groups"), "");
    EXPECT_EQ(Field(reader, "CapBnd"), "0000000000000000");
    // Only a process that is not dumpable has its /proc files root's while it runs as its user.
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

// A reader of a small PNG, fitted into 32 x 32, held at its first read while the test looks at
// it: the slow read is not the reader's time, so it waits as long as the test looks.
class ReaderHeldAtItsFirstRead {
 public:
  ReaderHeldAtItsFirstRead() : png_(EncodedPicture(64, 64, "PNG")), release_(released_.get_future().share()) {
    read_ = [this](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
      if (first_) {
        first_ = false;
        reading_.set_value();
        release_.wait();
      }
      return CopyAt(png_, offset, into, length);
    };
    runner_ = std::thread([this] { answer_ = ReadInPictureReader(TileFitOf(png_, 32, 32), read_); });
  }
  ~ReaderHeldAtItsFirstRead() { Finish(); }
  bool Reading() { return reading_.get_future().wait_for(60s) == std::future_status::ready; }
  // Lets it read on and waits for its answer.
  const PictureReaderAnswer& Finish() {
    if (runner_.joinable()) {
      released_.set_value();
      runner_.join();
    }
    return answer_;
  }

 private:
  const std::vector<uint8_t> png_;
  std::promise<void> reading_, released_;
  std::shared_future<void> release_;
  bool first_ = true;
  PictureByteReader read_;
  PictureReaderAnswer answer_;
  std::thread runner_;
};

TEST(ReaderConfinement, AReaderWaitingOnItsFirstReadHoldsNoRightsAndNoFiles) {
  ReaderHeldAtItsFirstRead held;
  ASSERT_TRUE(held.Reading());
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
  ReaderHeldAtItsFirstRead held;
  ASSERT_TRUE(held.Reading());
  pid_t reader = 0;
  for (const pid_t child : OwnChildren())
    if (Field(child, "Seccomp") == "2") reader = child;
  EXPECT_EQ(spares.count(reader), 1u);
  if (reader != 0) ExpectConfined(reader);
  const PictureReaderAnswer& answer = held.Finish();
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

// A descriptor closed whatever happens.
struct OwnedFd {
  int fd = -1;
  explicit OwnedFd(int from) : fd(from >= 0 && from <= reader_wire::kAnswerFd ? MovedAbove4(from) : from) {}
  ~OwnedFd() {
    if (fd >= 0) close(fd);
  }
  static int MovedAbove4(int from) {
    const int above = fcntl(from, F_DUPFD_CLOEXEC, reader_wire::kAnswerFd + 1);
    close(from);
    return above;
  }
};

// The stand-in's report lines, "<what> <number>", read until `last` or its end.
class Report {
 public:
  explicit Report(int fd) : fd_(fd) {}
  bool ReadUntil(const std::string& last) {
    while (values_.count(last) == 0) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 60000) != 1) return false;
      char chunk[512];
      const ssize_t got = read(fd_, chunk, sizeof chunk);
      if (got <= 0) return false;
      pending_.append(chunk, static_cast<size_t>(got));
      for (size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1)) {
        const std::string line = pending_.substr(0, end);
        const size_t space = line.rfind(' ');
        if (space != std::string::npos) values_[line.substr(0, space)] = std::stoll(line.substr(space + 1));
      }
    }
    return true;
  }
  long long operator[](const std::string& what) const {
    const auto it = values_.find(what);
    return it == values_.end() ? -1 : it->second;
  }

 private:
  int fd_;
  std::string pending_;
  std::map<std::string, long long> values_;
};

TEST(ReaderConfinement, AConfinedReaderCanReachNoFileNoSocketAndNoProcessButItself) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  OwnedFd ours(pair[0]), theirs(pair[1]), answer(memfd_create("confined-answer", MFD_CLOEXEC));
  ASSERT_GE(ours.fd, 0);
  ASSERT_GE(theirs.fd, 0);
  ASSERT_GE(answer.fd, 0);
  PictureReaderRequest request;
  request.task = PictureReaderTask::judge;
  request.size = 100;
  request.limits = picture_reader_limits::Judge(request.size);
  ASSERT_EQ(prctl(PR_SET_DUMPABLE, 1, 0, 0, 0), 0);
  std::optional<ReaderProcess> process =
      ReaderProcess::Start(CONFINED_STAND_IN, reader_wire::ArgumentsOf(request), theirs.fd, answer.fd);
  ASSERT_TRUE(process.has_value());
  // The child's change of user, made in the memory it shared with this process, left this
  // process as dumpable as it was.
  EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
  close(theirs.fd);
  theirs.fd = -1;
  Report report(ours.fd);
  ASSERT_TRUE(report.ReadUntil("confined"));
  const pid_t reader = process->Pid();

  // Without rights from before its first instruction of its own.
  EXPECT_NE(report["startUid"], 0);
  EXPECT_NE(report["startEffectiveUid"], 0);
  EXPECT_NE(report["startSavedUid"], 0);
  EXPECT_EQ(report["startNoNewPrivs"], 1);
  EXPECT_EQ(report["startCapabilities"], 0);
  if (MachineRoot()) {
    // A user of its own from the readers' range: nothing else runs as it.
    const long long own = ReaderProcess::kFirstReaderUid + static_cast<long long>(reader);
    EXPECT_EQ(report["startUid"], own);
    EXPECT_EQ(report["startEffectiveUid"], own);
    EXPECT_EQ(report["startSavedUid"], own);
    const std::string id = std::to_string(own);
    EXPECT_EQ(Field(reader, "Uid"), id + "\t" + id + "\t" + id + "\t" + id);
    EXPECT_EQ(Field(reader, "Gid"), id + "\t" + id + "\t" + id + "\t" + id);
    EXPECT_EQ(Field(reader, "Groups"), "");
    EXPECT_EQ(Field(reader, "CapBnd"), "0000000000000000");
  }
  for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
    EXPECT_EQ(Field(reader, set), "0000000000000000") << set;
  EXPECT_EQ(Field(reader, "NoNewPrivs"), "1");
  EXPECT_EQ(Field(reader, "Seccomp"), "2");

  // The process to reach: this one.
  const int32_t self = getpid();
  ASSERT_EQ(write(ours.fd, &self, sizeof self), static_cast<ssize_t>(sizeof self));
  ASSERT_TRUE(report.ReadUntil("done"));
  for (const char* refused : {"open", "socket", "newfstatat", "kill", "tgkill", "pidfd_open", "F_SETOWN", "F_SETOWN_EX",
                              "F_SETSIG", "O_ASYNC", "clone", "executable mmap", "executable mprotect"}) {
    EXPECT_GT(report[refused], 0) << refused << " was not refused";
  }
  // A user of its own (root's readers), or a user namespace of its own where it is its first
  // process: its threads are counted apart from everything else, and bounded.
  const bool countedApart = MachineRoot() || report["pid"] == 1;
  if (countedApart) {
    EXPECT_GE(report["threads"], 0);
    EXPECT_LT(report["threads"] + 1, static_cast<long long>(ReaderProcess::Options{}.mostThreads) + 1);
  }
  process->Kill();
  process->Reap();
}

// Its threads' processor time together, whatever their count, ends it at twice its time limit.
TEST(ReaderConfinement, AConfinedReaderSpinningInAllItsThreadsEndsAtItsProcessorTime) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  OwnedFd ours(pair[0]), theirs(pair[1]), answer(memfd_create("confined-answer", MFD_CLOEXEC));
  ASSERT_GE(answer.fd, 0);
  PictureReaderRequest request;
  request.task = PictureReaderTask::judge;
  request.size = 100;
  request.aimKB = 1;
  request.limits = picture_reader_limits::Judge(request.size);
  request.limits.time = 1s;
  rusage before{};
  getrusage(RUSAGE_CHILDREN, &before);
  std::optional<ReaderProcess> process =
      ReaderProcess::Start(CONFINED_STAND_IN, reader_wire::ArgumentsOf(request), theirs.fd, answer.fd);
  ASSERT_TRUE(process.has_value());
  // Nothing here ends it: only its limit does, or the test's give-up.
  pollfd ended{process->Pidfd(), POLLIN, 0};
  const bool endedAlone = poll(&ended, 1, 60000) == 1;
  if (!endedAlone) process->Kill();
  const ReaderProcess::End end = process->Reap();
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &after);
  ASSERT_TRUE(endedAlone);
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == reader_wire::kOutOfTimeExit) << end.status;
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  const double used =
      seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) - seconds(before.ru_stime);
  // Twice its second, and the time it took to start and end; never seconds for each thread.
  EXPECT_LT(used, 3.0);
}

}  // namespace
