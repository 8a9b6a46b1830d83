// A window made when the process has no descriptor left is painted all the same at a low
// open-file limit: on a real X display (a virtual one of the test's own), a child process with its
// limit lowered takes every descriptor, then shows a window; it must end within its time, not wait
// for ever for the shared-memory segment the display would hand it as a descriptor.
#include "LowLimitPainting.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// An Xvfb of the test's own, on the display it picks; nullopt-like (pid -1) when none can start.
struct VirtualDisplay {
  pid_t pid = -1;
  std::string name;
  VirtualDisplay() {
    int number[2];
    if (pipe2(number, O_CLOEXEC) != 0) return;
    pid = fork();
    if (pid == 0) {
      // Fd 3 for Xvfb to write its display to, open across the exec.
      if (number[1] == 3 ? fcntl(3, F_SETFD, 0) != 0 : dup2(number[1], 3) != 3) _exit(127);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24", nullptr);
      _exit(127);
    }
    close(number[1]);
    // Xvfb writes the number and its newline apart, and dies if the second write finds the pipe
    // closed: read up to the newline before closing.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pid > 0 && text.find('\n') == std::string::npos && text.size() < 16) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{number[0], POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) != 1) break;
      char part[16];
      const ssize_t got = read(number[0], part, sizeof part);
      if (got <= 0) break;
      text.append(part, static_cast<size_t>(got));
    }
    if (text.find('\n') != std::string::npos) {
      const std::string digits = text.substr(0, text.find('\n'));
      if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) name = ":" + digits;
    }
    close(number[0]);
  }
  ~VirtualDisplay() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// The child: limit lowered, every descriptor taken, then a new window shown and painted.
[[noreturn]] void ShowAWindowWithNoDescriptorLeft(const std::string& display) {
  rlimit low{256, 256};
  if (setrlimit(RLIMIT_NOFILE, &low) != 0) _exit(2);
  PaintWithoutSharedMemoryAtALowLimit();
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("DISPLAY", display.c_str(), 1);
  int argc = 1;
  char name[] = "low_limit_painting";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QLabel first("first");
  first.resize(200, 100);
  first.show();
  std::vector<int> taken;
  QLabel* second = nullptr;
  QTimer::singleShot(300, [&] {
    for (int fd; (fd = dup(STDERR_FILENO)) >= 0;) taken.push_back(fd);
    second = new QLabel("second");
    second->resize(600, 400);
    second->show();
    QTimer::singleShot(800, [&app] { app.quit(); });
  });
  app.exec();
  _exit(0);
}

TEST(LowLimitPainting, AWindowMadeWithNoDescriptorLeftIsPainted) {
  const VirtualDisplay display;
  if (display.name.empty()) GTEST_SKIP() << "no virtual display (Xvfb) could be started";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) ShowAWindowWithNoDescriptorLeft(display.name);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "the window waited for ever for a descriptor to paint";
    }
    usleep(20000);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
