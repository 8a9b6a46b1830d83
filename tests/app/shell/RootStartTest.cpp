// The application started as root without XDG_RUNTIME_DIR, as pkexec starts it: Qt and the
// service use the application's own runtime folder, and nothing lands under /tmp, which may lie on
// the disk being recovered.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "StartedAppEnvironment.h"
#include "FolderOfItsOwn.h"
#include "ShellTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Whether a log the start holds in root's runtime folder says it.
bool HeldLogsSay(const std::string& text) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/run/Mirendale/Logs", error))
    if (ReadText(entry.path()).find(text) != std::string::npos) return true;
  return false;
}

// Runs the application until its window is up, in a child that has a /tmp of its own (an empty
// tmpfs in a mount namespace), so whatever the start puts there is seen, whatever else runs on the
// machine, and a /run of its own without root's runtime folder, which the start makes; answers
// what /tmp holds after it, one path a line, and what is wrong with the runtime folder made.
std::string TmpAfterAStart(const std::string& application, const std::vector<std::string>& variables) {
  int report[2];
  // Close-on-exec: the application and whatever it starts never hold the end of the report.
  if (::pipe2(report, O_CLOEXEC) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        !MountFolderOfItsOwn("/tmp", "mode=1777") || !MountFolderParentOfItsOwn("/run/Mirendale"))
      ::_exit(2);
    std::vector<char*> environment;
    for (const std::string& variable : variables) environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    const pid_t started = ::fork();
    if (started == 0) {
      char* arguments[] = {const_cast<char*>(application.c_str()), nullptr};
      ::execve(application.c_str(), arguments, environment.data());
      ::_exit(127);
    }
    // A start's own places are asked for before its window is up: the start is watched until the
    // window is raised (the offscreen platform says so in the log the start holds), however slow
    // the machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool up = false;
    while (!up && std::chrono::steady_clock::now() < deadline && ::waitpid(started, nullptr, WNOHANG) == 0) {
      up = HeldLogsSay("does not support raise()");
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(started, SIGKILL);
    ::waitpid(started, nullptr, 0);
    std::string listing = up ? "" : "the start's window was not up within 120 s\n";
    for (auto entry = fs::recursive_directory_iterator("/tmp"); entry != fs::recursive_directory_iterator(); ++entry) {
      if (IsKeptBelow("/tmp", entry->path()))
        entry.disable_recursion_pending();
      else
        listing += entry->path().string() + "\n";
    }
    struct stat info {};
    if (::lstat("/run/Mirendale", &info) != 0 || !S_ISDIR(info.st_mode) || (info.st_mode & 0777) != 0700 ||
        info.st_uid != 0)
      listing += "/run/Mirendale is not a folder of root's alone\n";
    (void)!::write(report[1], listing.data(), listing.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string listing;
  char buffer[4096];
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
    listing.append(buffer, static_cast<size_t>(got));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed: " + std::to_string(status);
  return listing;
}

TEST(RootStart, WithoutARuntimeFolderNamedMakesNothingUnderTmp) {
  if (::geteuid() != 0) GTEST_SKIP() << "a root start needs root";
  const fs::path build = fs::canonical(MIRENDALE_BUILD_DIR);
  const std::string application = (build / "bin/MirendaleRecovery").string();
  char pattern[] = "/var/tmp/mirendale-root-start-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string scratch = pattern;
  std::vector<std::string> variables = StartedAppEnvironment(scratch);
  std::erase_if(variables, [](const std::string& variable) { return variable.rfind("XDG_RUNTIME_DIR=", 0) == 0; });
  EXPECT_EQ(TmpAfterAStart(application, variables), "");
  fs::remove_all(scratch);
}

}  // namespace
