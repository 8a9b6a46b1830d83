/*
 * Runs small real programs through RunTask and checks what TaskResult tells about them: whether
 * they started, how they ended, what they wrote and whether the time ran out. Several tests finish
 * with ExpectNoChildLeft, which looks at the children of the whole test process, so a child left
 * behind by another test would fail them too.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "Task.h"

using namespace foundation;

namespace {

// With WNOHANG, waitpid answers 0 while a child still runs and the child's id when one has ended
// unreaped; only with no child at all does it answer -1 with ECHILD. errno is cleared first so
// that an old ECHILD cannot pass for the answer.
void ExpectNoChildLeft() {
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD) << "every started program has been reaped";
}

TEST(Task, ArgumentsReachTheProgramUnchanged) {
  const std::vector<std::string> arguments{"a b", "it's \"quoted\"", "x; touch /tmp/mirendale-pwned", "$HOME", "`id`",
                                           "*", "back\\slash", ""};
  // printf repeats its format for each argument, so every argument comes back in brackets on its
  // own line and the empty last one shows as "[]". A shell in between would have changed $HOME,
  // `id` and *.
  std::vector<std::string> argv{"printf", "[%s]\\n"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const TaskResult result = RunTask(argv);
  ASSERT_TRUE(result.started) << result.error;
  EXPECT_EQ(result.exitStatus, 0);
  std::string expected;
  for (const auto& argument : arguments) expected += "[" + argument + "]\n";
  EXPECT_EQ(result.standardOutput, expected);
  ExpectNoChildLeft();
}

struct StatusCase {
  const char* name;
  std::vector<std::string> argv;
  int exitStatus;
  std::string out;
  std::string err;
};

class TaskStatusTest : public testing::TestWithParam<StatusCase> {};

TEST_P(TaskStatusTest, CapturesStatusAndBothOutputs) {
  const auto& c = GetParam();
  const TaskResult result = RunTask(c.argv);
  ASSERT_TRUE(result.started) << result.error;
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  EXPECT_EQ(result.terminationSignal, 0);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.standardOutput, c.out);
  EXPECT_EQ(result.standardError, c.err);
}

// cat without arguments copies its input until that ends, so it finishes with no output only
// because the input it gets is empty.
INSTANTIATE_TEST_SUITE_P(
    Table, TaskStatusTest,
    testing::Values(StatusCase{"Success", {"true"}, 0, "", ""}, StatusCase{"Failure", {"false"}, 1, "", ""},
                    StatusCase{"BothStreams", {"sh", "-c", "echo out; echo err >&2; exit 3"}, 3, "out\n", "err\n"},
                    StatusCase{"InputIsEmpty", {"cat"}, 0, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Task, LargeOutputOnBothStreamsIsCollectedWhole) {
  // Both amounts are far more than a pipe holds by default. Reading only after the program ends,
  // or one stream to its end before the other, would leave it stuck in a write. The sizes differ
  // so that swapped streams show.
  const TaskResult result = RunTask({"sh", "-c", "head -c 3000000 /dev/zero; head -c 2000000 /dev/zero >&2"});
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.standardOutput.size(), 3000000u);
  EXPECT_EQ(result.standardError.size(), 2000000u);
}

// A program that outlives the caller's wait (a tool a disk holds) would hold these as long.
TEST(Task, TheProgramGetsNoDescriptorItsCallerLeftOpen) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);  // without close-on-exec
  const TaskResult result = RunTask({"sh", "-c", "ls /proc/$$/fd"});
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  // The standard streams hold 0 to 2, so an inherited pipe end would add a line with a higher
  // number.
  EXPECT_EQ(result.standardOutput, "0\n1\n2\n");
}

TEST(Task, MissingProgramIsAFailureValue) {
  const TaskResult result = RunTask({"/nonexistent/mirendale-no-such-program", "x"});
  EXPECT_FALSE(result.started);
  EXPECT_FALSE(result.error.empty());
  // An empty argument list names no program and must fail in the same way.
  EXPECT_FALSE(RunTask({}).started);
  ExpectNoChildLeft();
}

TEST(Task, SignalEndingIsReported) {
  const TaskResult result = RunTask({"sh", "-c", "kill -TERM $$"});
  // A program ended by a signal has no exit status, so -1 stands in its place.
  EXPECT_EQ(result.exitStatus, -1);
  EXPECT_EQ(result.terminationSignal, SIGTERM);
}

struct TimeoutCase {
  const char* name;
  std::vector<std::string> argv;
};

class TaskTimeoutTest : public testing::TestWithParam<TimeoutCase> {};

TEST_P(TaskTimeoutTest, KillsTheProgramAndWhatItStarted) {
  // The steady clock is not moved when the system time is set, so the bounds below hold.
  const auto started = std::chrono::steady_clock::now();
  TaskOptions options;
  options.timeout = std::chrono::milliseconds(300);
  const TaskResult result = RunTask(GetParam().argv, options);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.terminationSignal, SIGKILL);
  // Ended long before the thirty seconds each program runs for, however busy the machine.
  EXPECT_LT(elapsed, std::chrono::seconds(15));
  // The lower bound shows that the program was given its time; it lies a little under the 300 ms
  // limit to leave room for timing differences.
  EXPECT_GE(elapsed, std::chrono::milliseconds(250));
  ExpectNoChildLeft();
}

// In the last case the end of both outputs comes long before the end of the program, so the time
// limit must also cover the wait for its exit.
INSTANTIATE_TEST_SUITE_P(
    Table, TaskTimeoutTest,
    testing::Values(TimeoutCase{"Sleeper", {"sleep", "30"}},
                    // A grandchild keeps the output open; the whole group must go.
                    TimeoutCase{"GrandchildHoldsOutput", {"sh", "-c", "sleep 30 & echo started; wait"}},
                    // The output is closed early, yet the program keeps running.
                    TimeoutCase{"ClosedOutputLingers", {"sh", "-c", "exec >&- 2>&-; sleep 30"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Task, ProgramWithinItsTimeIsNotKilled) {
  TaskOptions options;
  options.timeout = std::chrono::seconds(20);
  const TaskResult result = RunTask({"echo", "done"}, options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, "done\n");
}

TEST(Task, EnvironmentCanBeReplaced) {
  TaskOptions options;
  // The list replaces the whole environment: a variable inherited from the test would add a line
  // to the output. The program is given by its full path, as the list holds no PATH.
  options.environment = std::vector<std::string>{"LC_ALL=C", "MIRENDALE_PROBE=x y"};
  const TaskResult result = RunTask({"/usr/bin/env"}, options);
  EXPECT_EQ(result.standardOutput, "LC_ALL=C\nMIRENDALE_PROBE=x y\n");
}

}  // namespace
