// A test killed while it holds a volume leaves nothing of it: no daemon, no mount, no folder.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MountTable.h"
#include "OwnChildren.h"
#include "ReadWithin.h"

// For each kind of file system, runs a helper process that mounts a volume and names the mount
// point on its standard output, then kills it and polls until its children, the mount and the
// mount's parent folder are gone. The children are read from /proc before the kill, because that
// list disappears with the process. Each wait has a deadline, so a leftover shows up as a failed
// expectation and not as a hang.
extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr auto kLimit = std::chrono::seconds(60);

bool WaitFor(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + kLimit;
  // The condition is tried before the clock, so it runs at least once and costs no sleep when it
  // already holds.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool Mounted(const std::string& path) { return MountAt(path).has_value(); }

// Gone, or ended and not yet reaped by whoever took it over, or its number now another's.
bool Ended(pid_t pid, const std::string& program) {
  const std::string stat = ProcFirstLine("/proc/" + std::to_string(pid) + "/stat");
  // A program name may itself contain blanks or parentheses, so the last one is sought; the state
  // letter stands two places on: in "12 (dd) Z 1" the parenthesis is at 6 and Z at 8.
  const size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0 || ProgramOf(pid) != program;
}

// The children of `parent` (all its threads'), with what each runs.
std::vector<std::pair<pid_t, std::string>> ChildrenOf(pid_t parent) {
  std::vector<std::pair<pid_t, std::string>> children;
  std::error_code error;
  // The error code forms end the loop without throwing when the process or a thread vanishes
  // during the walk.
  for (fs::directory_iterator it("/proc/" + std::to_string(parent) + "/task", error), end; !error && it != end;
       it.increment(error)) {
    std::istringstream pids(ProcFirstLine((it->path() / "children").string()));
    for (pid_t child; pids >> child;) children.emplace_back(child, ProgramOf(child));
  }
  return children;
}

// The holder of a volume of `kind`, its first line of output (empty if none came in the limit).
struct Holder {
  pid_t pid = -1;
  std::string said;
};

Holder StartHolder(const std::string& kind) {
  Holder holder;
  int out[2];
  // Close on exec keeps both pipe ends out of the helper, except the copy that dup2 makes as its
  // standard output.
  if (::pipe2(out, O_CLOEXEC) != 0) return holder;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string program = VOLUME_HOLDER;
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(kind.c_str()), nullptr};
  if (::posix_spawn(&holder.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) holder.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  const auto until = std::chrono::steady_clock::now() + kLimit;
  // All bytes share one deadline, so slow output cannot stretch the limit; a line cut short is
  // kept as far as it came.
  for (char c; holder.pid > 0;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (!ReadWithin(out[0], &c, left) || c == '\n') break;
    holder.said += c;
  }
  ::close(out[0]);
  return holder;
}

struct VolumeCase {
  const char* kind;
  const char* daemon;  // empty for the kernel's own file systems
};

class KilledHolder : public testing::TestWithParam<VolumeCase> {};

TEST_P(KilledHolder, LeavesNoDaemonMountOrFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a volume needs root";
  const VolumeCase& c = GetParam();
  Holder holder = StartHolder(c.kind);
  ASSERT_GT(holder.pid, 0);
  // A failed ASSERT or a skip returns at once, so the helper is ended and reaped from a
  // destructor.
  struct Reaped {
    pid_t pid;
    ~Reaped() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reaped{holder.pid};
  if (holder.said.rfind("skip ", 0) == 0) GTEST_SKIP() << holder.said.substr(5);
  ASSERT_EQ(holder.said.rfind("mounted ", 0), 0u) << holder.said;
  const std::string mountPoint = holder.said.substr(8);
  const std::string scratch = fs::path(mountPoint).parent_path().string();
  ASSERT_TRUE(Mounted(mountPoint));
  const auto children = ChildrenOf(holder.pid);
  std::vector<std::pair<pid_t, std::string>> daemons;
  for (const auto& child : children)
    if (child.second == c.daemon) daemons.push_back(child);
  EXPECT_EQ(daemons.size(), *c.daemon != '\0' ? 1u : 0u);

  // SIGKILL cannot be caught, so no destructor in the helper gets to clean up.
  ASSERT_EQ(::kill(holder.pid, SIGKILL), 0);
  ASSERT_EQ(::waitpid(holder.pid, nullptr, 0), holder.pid);
  for (const auto& [pid, program] : children)
    EXPECT_TRUE(WaitFor([&] { return Ended(pid, program); })) << program << " " << pid << " outlived the test";
  EXPECT_TRUE(WaitFor([&] { return !Mounted(mountPoint); })) << mountPoint << " is still mounted";
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(scratch); })) << scratch << " is left";
}

// The kernel keeps 15 characters of a process name, hence mount.exfat-fuse without its last
// letter.
INSTANTIATE_TEST_SUITE_P(EveryKind, KilledHolder,
                         testing::Values(VolumeCase{"fusefat", "fusefat"}, VolumeCase{"exfat-fuse", "mount.exfat-fus"},
                                         VolumeCase{"ext4", ""}, VolumeCase{"fat", ""}),
                         [](const testing::TestParamInfo<VolumeCase>& info) {
                           std::string name = info.param.kind;
                           // GoogleTest allows only letters, digits and underscores here:
                           // exfat-fuse becomes exfat_fuse.
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
