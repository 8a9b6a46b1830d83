// The readers started ahead of their requests cost no descriptor a run or a window needs: kept
// only while this process uses at most half its open-file limit, let go past it, while a request
// still gets its reader.

#include "DescriptorRoom.h"
#include "OwnChildren.h"
#include "PictureReader.h"
#include "ReaderStart.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

int OpenDescriptors() {
  int count = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error))
    ++count;
  return count;
}

void SetSoftLimit(rlim_t soft) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  limit.rlim_cur = soft;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
}

bool Within(std::chrono::seconds most, const std::function<bool()>& holds) {
  for (const auto until = std::chrono::steady_clock::now() + most; std::chrono::steady_clock::now() < until;) {
    if (holds()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return holds();
}

class SoftLimitKept : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was_), 0); }
  void TearDown() override { setrlimit(RLIMIT_NOFILE, &was_); }
  rlimit was_{};
};

}  // namespace

TEST_F(SoftLimitKept, RoomIsHalfTheLimit) {
  // Counted as the guard counts them: the folder read among them.
  const int open = OpenDescriptors();
  const struct {
    rlim_t soft;
    int more;
    bool room;
  } cases[] = {
      {static_cast<rlim_t>(2 * (open + kSpareDescriptors)), kSpareDescriptors, true},
      {static_cast<rlim_t>(2 * (open + kSpareDescriptors) - 2), kSpareDescriptors, false},
      {static_cast<rlim_t>(2 * open - 1), 0, false},
      {static_cast<rlim_t>(4 * open), 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.soft);
    SetSoftLimit(c.soft);
    EXPECT_EQ(RoomForSpareDescriptors(c.more), c.room);
  }
}

TEST_F(SoftLimitKept, SparesAreLetGoNearTheLimitAndARequestStillGetsItsReader) {
  const std::string program = PictureReaderProgram();
  KeepSpareReaders(program, 2);
  ASSERT_TRUE(Within(30s, [] { return OwnChildren().size() == 2; })) << OwnChildren().size();

  {
    // A run's own descriptors, many more than a spare's: near the limit even one spare is past
    // half of it, whatever this process was given at its start and whenever the starter looks.
    std::vector<Fd> runs;
    for (int i = 0; i < 64; ++i) runs.emplace_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    SetSoftLimit(static_cast<rlim_t>(OpenDescriptors() + 8));
    PictureReaderRequest request;
    request.size = 1;
    request.limits = {64ull << 20, 10s, 1};
    std::optional<ReadyReader> ready = StartReaderFor(program, request);
    ASSERT_TRUE(ready);
    ready.reset();
    EXPECT_TRUE(Within(30s, [] { return OwnChildren().empty(); })) << OwnChildren().size();
    SetSoftLimit(was_.rlim_cur);
  }

  KeepSpareReaders(program, 2);
  EXPECT_TRUE(Within(30s, [] { return OwnChildren().size() == 2; })) << OwnChildren().size();
}
