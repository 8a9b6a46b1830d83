// SIGTERM and SIGINT end a service as its starter's end does: the steps it must not skip run
// once, then it ends by that signal; a second signal ends it at once, even while the steps wait
// on something that never answers. Each case runs in a child of its own, whose main thread does
// nothing but wait: a signal it could take would end it without the steps.
#include "XPCBeforeExit.h"
#include "XPCEndSignals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ReadWithin.h"

namespace {

constexpr auto kLimit = std::chrono::seconds(30);

int gRan = -1;   // the step writes a byte here as it runs
int gHold = -1;  // a held step waits to read from here, which never comes

void Step() {
  (void)!::write(gRan, "r", 1);
  char byte = 0;
  if (gHold >= 0)
    while (::read(gHold, &byte, 1) < 0 && errno == EINTR) {}
}

// The child's status once it ended within the limit; killed and nullopt otherwise.
std::optional<int> EndOf(pid_t child) {
  const auto until = std::chrono::steady_clock::now() + kLimit;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status;
}

TEST(XPCEndSignals, TheStepsRunOnceThenTheSignalEndsTheProcessAndASecondEndsItAtOnce) {
  const struct {
    std::vector<int> signals;
    bool held;  // the steps never end by themselves
  } cases[] = {
      {{SIGTERM}, false},
      {{SIGINT}, false},
      {{SIGTERM, SIGINT}, true},
      {{SIGINT, SIGINT}, true},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const int signal : c.signals) what += std::string(::strsignal(signal)) + "; ";
    SCOPED_TRACE(what + (c.held ? "steps held" : "steps end"));
    int ran[2], hold[2], ready[2];
    ASSERT_EQ(::pipe(ran), 0);
    ASSERT_EQ(::pipe(hold), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ran[0]);
      ::close(ready[0]);
      gRan = ran[1];
      gHold = c.held ? hold[0] : -1;
      xpcAddBeforeExit(Step);
      xpcEndOnSignals();
      if (::write(ready[1], "g", 1) != 1) ::_exit(2);
      for (;;) ::pause();
    }
    ::close(ran[1]);
    ::close(ready[1]);
    ::close(hold[0]);
    char byte = 0;
    EXPECT_TRUE(ReadWithin(ready[0], &byte, kLimit));
    ::kill(child, c.signals[0]);
    EXPECT_TRUE(ReadWithin(ran[0], &byte, kLimit)) << "the steps did not run";
    for (size_t i = 1; i < c.signals.size(); ++i) ::kill(child, c.signals[i]);
    const std::optional<int> status = EndOf(child);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signals.back()) << *status;
    EXPECT_EQ(::read(ran[0], &byte, 1), 0) << "the steps ran again";
    for (const int fd : {ran[0], ready[0], hold[1]}) ::close(fd);
  }
}

}  // namespace
