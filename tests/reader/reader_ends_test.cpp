// How a reader's end becomes its answer: killed at its time, crashed, out of memory, lying on the
// wire, not started; and the parent's side of the wire: reads past the total answer nothing, and a
// reader whose time went to its parent's reads (a slow disk) is busy, not too large.

#include "BytesInMemory.h"
#include "HostSteal.h"
#include "PictureReader.h"
#include "PictureReaderLimits.h"
#include "LargePictures.h"
#include "OwnChildren.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kStandIn = STAND_IN_READER;

// The stand-in reader told what to do (stand_in_reader.cpp), fitting into 16 x 16.
PictureReaderRequest StandInRequest(int64_t standIn, uint64_t size, std::chrono::milliseconds time = 10s) {
  PictureReaderRequest request;
  request.task = PictureReaderTask::fit;
  request.size = size;
  request.width = request.height = 16;
  request.aimKB = standIn;
  request.limits = {64ull << 20, time, size};
  return request;
}

TEST(ReaderEnds, OneKilledAtItsTimeIsTooLargeWithinTheLimit) {
  const std::vector<uint8_t> bytes(100, 0);
  const Clock::time_point begun = Clock::now();
  const PictureReaderAnswer answer =
      ReadInPictureReader(StandInRequest(1, bytes.size(), 300ms), ReaderOf(bytes), kStandIn);
  const Clock::duration took = Clock::now() - begun;
  EXPECT_EQ(answer.end, PictureReaderEnd::outOfTime);
  EXPECT_EQ(answer.verdict, PictureVerdict::tooLarge);
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 300ms + 5s);
}

// A caller that no longer wants the answer (a preview the user moved on from) ends its reader at
// once, far within its time, and the reader is gone when the call returns; a request cancelled
// before it starts starts no reader.
TEST(ReaderEnds, ACancelledReaderIsEndedAtOnce) {
  const std::vector<uint8_t> bytes(100, 0);
  PictureReaderCancel cancel;
  PictureReaderRequest request = StandInRequest(1, bytes.size(), 120s);
  request.cancelFd = cancel.Fd();
  PictureReaderAnswer answer;
  std::thread caller([&] { answer = ReadInPictureReader(request, ReaderOf(bytes), kStandIn); });
  pid_t reader = 0;
  for (const Clock::time_point until = Clock::now() + 30s; reader == 0 && Clock::now() < until;) {
    for (const pid_t child : OwnChildren()) reader = child;
    if (reader == 0) std::this_thread::sleep_for(5ms);
  }
  ASSERT_NE(reader, 0);
  const Clock::time_point cancelled = Clock::now();
  cancel.Cancel();
  caller.join();
  EXPECT_LT(Clock::now() - cancelled, 10s);
  EXPECT_EQ(answer.end, PictureReaderEnd::cancelled);
  EXPECT_TRUE(cancel.Cancelled());
  // Reaped, not only killed.
  EXPECT_EQ(kill(reader, 0), -1);
  EXPECT_TRUE(OwnChildren().empty());
  EXPECT_EQ(ReadInPictureReader(request, ReaderOf(bytes), kStandIn).end, PictureReaderEnd::cancelled);
  EXPECT_TRUE(OwnChildren().empty());
}

// A reader that shares its one processor with three busy threads waits, ready to run, about three
// quarters of the time: given all of its wait it would run about four times its time (8 s); it
// is given two fifths of its time again at most (2.8 s) and is then ended, busy: the load, not
// its picture, kept it from its end, and it is asked again.
TEST(ReaderEnds, AReaderTheMachineHeldBackIsGivenItsWaitAndNoMoreThenIsBusy) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  // The spinner and the reader, started from here, share that processor.
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  std::atomic<bool> spinning{true};
  std::vector<std::thread> spinners;
  for (int k = 0; k < 3; ++k) {
    spinners.emplace_back([&spinning] {
      while (spinning.load(std::memory_order_relaxed)) {}
    });
  }
  const std::vector<uint8_t> bytes(100, 0);
  const Clock::time_point begun = Clock::now();
  const PictureReaderAnswer answer =
      ReadInPictureReader(StandInRequest(9, bytes.size(), 2s), ReaderOf(bytes), kStandIn);
  const Clock::duration took = Clock::now() - begun;
  spinning = false;
  for (std::thread& spinner : spinners) spinner.join();
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(answer.end, PictureReaderEnd::busy);
  EXPECT_EQ(answer.verdict, PictureVerdict::unjudged);
  EXPECT_GE(took, 2s);
  // Two fifths of its time again at most, its start, kill and reap on the shared processor: far
  // short of the wait it would be given without that bound.
  EXPECT_LT(took, 2800ms + 2200ms);
}

// The machine's processor times as /proc/stat gives them, written whole (a reader never sees half
// a file): `busy` ticks of its own work and `stolen` ones the host took.
void WriteMachineTimes(const std::string& path, uint64_t busy, uint64_t stolen) {
  const std::string part = path + ".part";
  std::ofstream(part) << "cpu  " << busy << " 0 0 90000 0 0 0 " << stolen << " 0 0\n";
  std::rename(part.c_str(), path.c_str());
}

// On a virtual machine whose host takes most of its processors, a reader neither runs nor waits
// in a run queue while its processor is taken: the share the host took of the time the reader ran
// counts as held back, with its wait, up to two fifths of its time again, and it ends busy. One
// that hangs ran for none of it: its picture is too large, whatever the host took.
TEST(ReaderEnds, AReaderTheHostTookItsProcessorFromIsBusy) {
  char folder[] = "/tmp/mirendale-steal-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string times = std::string(folder) + "/stat";
  const std::string was = MachineStealFile();
  MachineStealFile() = times;
  const struct {
    int64_t standIn;
    PictureReaderEnd end;
    std::chrono::milliseconds least, most;
  } cases[] = {
      {9, PictureReaderEnd::busy, 2800ms, 2800ms + 2200ms},       // spins
      {1, PictureReaderEnd::outOfTime, 2000ms, 2000ms + 2200ms},  // hangs
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.standIn);
    WriteMachineTimes(times, 100000, 0);
    const std::vector<uint8_t> bytes(100, 0);
    // From now on, whenever the reader's time begins: three fifths of the machine's busy time is
    // the host's.
    std::atomic<bool> answered{false};
    std::thread host([&] {
      for (uint64_t tick = 1; !answered; ++tick) {
        WriteMachineTimes(times, 100000 + 40 * tick, 60 * tick);
        std::this_thread::sleep_for(20ms);
      }
    });
    const Clock::time_point begun = Clock::now();
    const PictureReaderAnswer answer =
        ReadInPictureReader(StandInRequest(c.standIn, bytes.size(), 2s), ReaderOf(bytes), kStandIn);
    const Clock::duration took = Clock::now() - begun;
    answered = true;
    host.join();
    EXPECT_EQ(answer.end, c.end);
    EXPECT_EQ(answer.verdict, c.end == PictureReaderEnd::busy ? PictureVerdict::unjudged : PictureVerdict::tooLarge);
    EXPECT_GE(took, c.least);
    EXPECT_LT(took, c.most);
  }
  MachineStealFile() = was;
  std::filesystem::remove_all(folder);
}

// The reader of a parent killed with SIGKILL ends at once, whatever it was doing: it comes to this
// process (a subreaper), which sees it end.
TEST(ReaderEnds, AReaderEndsWithinASecondOfItsParentsKill) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
  struct NoLongerSubreaper {
    ~NoLongerSubreaper() { prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0); }
  } noLonger;
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  char* argv[] = {const_cast<char*>(READER_PARENT), const_cast<char*>(kStandIn.c_str()), nullptr};
  pid_t parent = -1;
  const int spawned = posix_spawn(&parent, READER_PARENT, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  ASSERT_EQ(spawned, 0);
  std::string said;
  char chunk[32];
  for (pollfd ready{out[0], POLLIN, 0}; said.find('\n') == std::string::npos && poll(&ready, 1, 60000) == 1;) {
    const ssize_t got = read(out[0], chunk, sizeof chunk);
    if (got <= 0) break;
    said.append(chunk, static_cast<size_t>(got));
  }
  close(out[0]);
  const pid_t reader = static_cast<pid_t>(std::atoi(said.c_str()));
  kill(parent, SIGKILL);
  while (waitpid(parent, nullptr, 0) < 0 && errno == EINTR) {}
  ASSERT_GT(reader, 0);
  // Its parent is gone: the reader is this process's to reap.
  const Clock::time_point killed = Clock::now();
  bool ended = false;
  while (!ended && Clock::now() - killed < 1s) {
    ended = waitpid(reader, nullptr, WNOHANG) == reader;
    if (!ended) std::this_thread::sleep_for(10ms);
  }
  if (!ended) {
    kill(reader, SIGKILL);
    waitpid(reader, nullptr, 0);
  }
  EXPECT_TRUE(ended) << "the reader outlived its parent by a second";
}

TEST(ReaderEnds, ARealDecodePastATinyLimitIsKilled) {
  const std::vector<uint8_t> png = EncodedPicture(3000, 3000, "PNG");
  PictureReaderRequest request = TileFitOf(png, 100, 100);
  request.limits.time = 1ms;
  const Clock::time_point begun = Clock::now();
  const PictureReaderAnswer answer = ReadInPictureReader(request, ReaderOf(png));
  // Too large, or busy where the machine held it from a processor for most of its millisecond.
  if (answer.end == PictureReaderEnd::busy) {
    EXPECT_EQ(answer.verdict, PictureVerdict::unjudged);
  } else {
    EXPECT_EQ(answer.end, PictureReaderEnd::outOfTime);
    EXPECT_EQ(answer.verdict, PictureVerdict::tooLarge);
  }
  EXPECT_LT(Clock::now() - begun, 5s);
}

struct EndCase {
  const char* name;
  int64_t standIn;
  PictureReaderEnd end;
  PictureVerdict verdict;
};

TEST(ReaderEnds, ACrashOrAnAnswerThatLiesIsNoPicture) {
  const EndCase cases[] = {
      {"crashes", 2, PictureReaderEnd::died, PictureVerdict::notPicture},
      {"sides wider than the room", 3, PictureReaderEnd::died, PictureVerdict::notPicture},
      {"more bytes than it says", 4, PictureReaderEnd::died, PictureVerdict::notPicture},
      {"a message of no kind", 5, PictureReaderEnd::died, PictureVerdict::notPicture},
      {"bytes after its answer", 8, PictureReaderEnd::died, PictureVerdict::notPicture},
  };
  const std::vector<uint8_t> bytes(100, 0);
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureReaderAnswer answer =
        ReadInPictureReader(StandInRequest(c.standIn, bytes.size()), ReaderOf(bytes), kStandIn);
    EXPECT_EQ(answer.end, c.end);
    EXPECT_EQ(answer.verdict, c.verdict);
    EXPECT_TRUE(answer.bytes.empty());
  }
}

// A reader that could not be started, for want of its program or of descriptors, says nothing of
// the picture.
TEST(ReaderEnds, AReaderThatCannotStartSaysNothingOfThePicture) {
  const std::vector<uint8_t> bytes(100, 0);
  const PictureReaderAnswer answer =
      ReadInPictureReader(StandInRequest(1, bytes.size()), ReaderOf(bytes), kStandIn + ".absent");
  EXPECT_EQ(answer.end, PictureReaderEnd::notStarted);
  EXPECT_EQ(answer.verdict, PictureVerdict::unjudged);
  EXPECT_TRUE(ReaderCouldNotRun(answer.end));

  // Every descriptor taken: the socket pair cannot be made.
  std::vector<int> held;
  for (int fd; (fd = dup(0)) >= 0;) held.push_back(fd);
  ASSERT_TRUE(errno == EMFILE || errno == ENFILE);
  const PictureReaderAnswer none = ReadInPictureReader(StandInRequest(7, bytes.size()), ReaderOf(bytes), kStandIn);
  for (const int fd : held) close(fd);
  EXPECT_EQ(none.end, PictureReaderEnd::notStarted);
  EXPECT_EQ(none.verdict, PictureVerdict::unjudged);
}

// Reads past the total answer nothing, and are not even read from the disk; a picture the lean
// reader handed over after reading all it may is read by the Qt reader within what is left: the
// pair reads what one reader may, not twice that.
TEST(ReaderEnds, ReadsPastTheTotalAnswerNothing) {
  const std::vector<uint8_t> bytes(10000, 1);
  const struct {
    const char* name;
    int64_t standIn;
    PictureReaderPrograms programs;
    uint64_t headerBytes;  // what the reader that answered could read
  } cases[] = {
      {"one reader", 6, {kStandIn, {}}, 2500},
      {"a reader and the Qt reader it hands over to", 10, {kStandIn, kStandIn}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PictureReaderRequest request = StandInRequest(c.standIn, bytes.size());
    request.limits.mostReadBytes = 2500;
    std::atomic<uint64_t> asked{0};
    const PictureByteReader read = [&](uint64_t offset, uint8_t* into, uint64_t length) {
      asked += length;
      return CopyAt(bytes, offset, into, length);
    };
    const PictureReaderAnswer answer = ReadInPictureReader(request, read, c.programs);
    ASSERT_EQ(answer.end, PictureReaderEnd::answered);
    EXPECT_EQ(answer.headerBytes, c.headerBytes);
    EXPECT_EQ(asked.load(), 2500u);
  }

  // Nor past the picture's end.
  PictureReaderRequest request = StandInRequest(6, bytes.size());
  request.limits.mostReadBytes = 1ull << 30;
  const PictureReaderAnswer whole = ReadInPictureReader(request, ReaderOf(bytes), kStandIn);
  ASSERT_EQ(whole.end, PictureReaderEnd::answered);
  EXPECT_EQ(whole.headerBytes, bytes.size());
}

// The time its parent spends answering counts within the reader's time: a slow disk does not keep
// a reader past it, nor makes its picture too large.
TEST(ReaderEnds, AReaderWhoseTimeWentToItsParentsReadsIsBusy) {
  const std::vector<uint8_t> bytes(100, 1);
  // Five reads of 600 ms each: a slow disk, past the reader's limit.
  std::atomic<int> reads{0};
  const PictureByteReader slow = [&](uint64_t offset, uint8_t* into, uint64_t length) {
    ++reads;
    std::this_thread::sleep_for(600ms);
    return CopyAt(bytes, offset, into, length);
  };
  const Clock::time_point begun = Clock::now();
  const PictureReaderAnswer answer = ReadInPictureReader(StandInRequest(7, bytes.size(), 2s), slow, kStandIn);
  EXPECT_EQ(answer.end, PictureReaderEnd::busy);
  EXPECT_EQ(answer.verdict, PictureVerdict::unjudged);
  // Ended after the read under way at its time, not after all five.
  EXPECT_LE(reads.load(), 4);
  EXPECT_GE(Clock::now() - begun, 2s);
}

TEST(ReaderEnds, ADecodePastItsCeilingIsTooLarge) {
  // A progressive JPEG's reader holds the whole picture's coefficients (about 100 MB here) when it
  // is read at a quarter, not from its DC coefficients at an eighth.
  char path[] = "/tmp/mirendale-reader-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_TRUE(WriteProgressiveJpeg(path, 4096, 4096));
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> jpeg{std::istreambuf_iterator<char>(in), {}};
  std::remove(path);
  ASSERT_FALSE(jpeg.empty());
  PictureReaderRequest request = TileFitOf(jpeg, 1024, 1024);
  request.limits.memoryBytes = 32ull << 20;
  // Time enough for the decode on a busy machine: only memory is looked at here.
  request.limits.time = 120s;
  const PictureReaderAnswer answer = ReadInPictureReader(request, ReaderOf(jpeg));
  EXPECT_EQ(answer.end, PictureReaderEnd::outOfMemory);
  EXPECT_EQ(answer.verdict, PictureVerdict::tooLarge);
  // Within its ceiling: what it mapped as it started and 32 MiB.
  EXPECT_LT(answer.readerPeakBytes, 200ull << 20);

  // The same picture within a tile's ceiling is drawn.
  request.limits.memoryBytes = picture_reader_limits::TileFit(jpeg.size()).memoryBytes;
  const PictureReaderAnswer drawn = ReadInPictureReader(request, ReaderOf(jpeg));
  EXPECT_EQ(drawn.end, PictureReaderEnd::answered);
  EXPECT_EQ(drawn.verdict, PictureVerdict::draw);
}

}  // namespace
