// Root acting for a user opens pages and folders through the user's own opener (xdg-open, run as
// the user, which starts whatever program the user's settings name). That program must not get
// root's log, nor any other descriptor of root's: a stand-in opener reports what its descriptors
// are.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QUrl>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "DesktopOpen.h"
#include "ShellTestSupport.h"

namespace {

constexpr uid_t kUser = 61071;  // the desktop user the root run acts for

// A password database that knows the user, seen by this process alone.
bool UseUser(const std::string& scratch) {
  const std::string passwd = scratch + "/passwd";
  WriteText(passwd, ReadText("/etc/passwd") + "mirendale-opener:x:" + std::to_string(kUser) + ":" +
                        std::to_string(kUser) + "::" + scratch + ":/bin/sh\n");
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) == 0;
}

// "N -> target" lines of `ls -l /proc/PID/fd` as a table of descriptor to target.
std::map<int, std::string> Descriptors(const std::string& listing) {
  std::map<int, std::string> found;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    const size_t name = line.rfind(' ', arrow - 1);
    found[std::stoi(line.substr(name + 1, arrow - name - 1))] = line.substr(arrow + 4);
  }
  return found;
}

TEST(Opener, RunAsTheUserItHoldsNoDescriptorOfRoots) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting for another user needs root";
  if (::access("/usr/sbin/runuser", X_OK) != 0) GTEST_SKIP() << "no runuser here";
  TemporaryFolder scratch;
  ::chmod(scratch.path().c_str(), 0755);
  const std::string log = scratch.file("root.log");
  const std::string rootsOwn = scratch.file("root's own");
  const std::string reports = scratch.file("reports");
  const std::string bin = scratch.file("bin");
  WriteText(log, "root's log\n");
  WriteText(rootsOwn, "root's own file\n");
  ::chmod(log.c_str(), 0600);
  ::chmod(rootsOwn.c_str(), 0600);
  ASSERT_EQ(::mkdir(reports.c_str(), 0700), 0);
  ASSERT_EQ(::chown(reports.c_str(), kUser, kUser), 0);
  // The stand-in opener: who it runs as and what its descriptors are, taken before it opens its
  // report (the listing's pipe is among them).
  WriteText(bin + "/xdg-open", "#!/bin/sh\nfds=$(ls -l /proc/$$/fd/)\nprintf '%s\\n%s\\n' \"$(id -u)\" \"$fds\" > " +
                                   reports + "/part\nmv " + reports + "/part " + reports + "/opened\n");
  ::chmod(bin.c_str(), 0755);
  ::chmod((bin + "/xdg-open").c_str(), 0755);

  const int status = RunInChild([&] {
    if (!UseUser(scratch.path())) ::_exit(3);
    // As a root run's streams are: its log, open for reading and writing.
    const int logFd = ::open(log.c_str(), O_RDWR | O_APPEND);
    if (logFd < 0 || ::dup2(logFd, STDOUT_FILENO) < 0 || ::dup2(logFd, STDERR_FILENO) < 0) ::_exit(4);
    // And a file of root's open without close-on-exec.
    if (::open(rootsOwn.c_str(), O_RDWR) < 0) ::_exit(5);
    ::unsetenv("SUDO_UID");
    ::setenv("PKEXEC_UID", std::to_string(kUser).c_str(), 1);
    ::setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
    int argc = 1;
    char name[] = "opener";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    // The opener's own progress ends the wait, or its failure; the test's time limit bounds it.
    if (!OpenUrl(QUrl("https://example.invalid/page"), [] { ::_exit(7); })) ::_exit(6);
    while (!Exists(reports + "/opened")) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::_exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  const std::string report = ReadText(reports + "/opened");
  EXPECT_EQ(report.substr(0, report.find('\n')), std::to_string(kUser)) << "the opener runs as the user";
  const std::map<int, std::string> descriptors = Descriptors(report);
  for (const int standard : {0, 1, 2}) {
    ASSERT_TRUE(descriptors.count(standard)) << report;
    EXPECT_EQ(descriptors.at(standard), "/dev/null") << standard;
  }
  for (const auto& [fd, target] : descriptors) {
    EXPECT_NE(target, log) << fd;
    EXPECT_NE(target, rootsOwn) << fd;
  }
  EXPECT_EQ(ReadText(log), "root's log\n");
}

}  // namespace
