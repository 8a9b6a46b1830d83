// heldloop [megabytes]: as root, attaches a read-only loop device backed by a file of a FUSE file
// system of its own whose every read waits, starts one dd reading it, prints the device and waits
// for SIGTERM or SIGINT. Then it lets the reads go, ends and reaps the reader, and detaches: it
// leaves nothing behind. Killed outright, the device still goes once its reader's read returns.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "AutoclearLoop.h"
#include "HeldReadFs.h"

extern char** environ;

int main(int argc, char** argv) {
  const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 64;
  if (::geteuid() != 0 || megabytes == 0) {
    std::fprintf(stderr, "usage (as root): heldloop [megabytes]\n");
    return 2;
  }
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  // Blocked before the file system's threads start, so they inherit the mask and only sigwait takes them.
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  char pattern[] = "/tmp/mirendale-held-loop-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::string folder = pattern;
  int status = 1;
  {
    HeldReadFs held(
        folder + "/held", "disk.img", megabytes * 1024 * 1024,
        [](uint64_t, char* into, size_t size) { std::memset(into, 0, size); }, 0);
    auto loop = held.Mounted() ? std::make_unique<AutoclearLoop>(held.Path() + "/disk.img", false) : nullptr;
    if (loop && !loop->Device().empty()) {
      const std::string input = "if=" + loop->Device();
      char* reader[] = {const_cast<char*>("dd"), const_cast<char*>(input.c_str()), const_cast<char*>("of=/dev/null"),
                        const_cast<char*>("bs=1M"), nullptr};
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
      posix_spawnattr_t attributes;
      posix_spawnattr_init(&attributes);
      sigset_t none;
      sigemptyset(&none);
      posix_spawnattr_setsigmask(&attributes, &none);
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
      pid_t dd = -1;
      if (::posix_spawnp(&dd, "dd", &actions, &attributes, reader, environ) == 0) {
        std::printf("%s\n", loop->Device().c_str());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&ending, &signal);
        held.Release();
        ::kill(dd, SIGKILL);
        ::waitpid(dd, nullptr, 0);
        status = 0;
      }
      posix_spawnattr_destroy(&attributes);
      posix_spawn_file_actions_destroy(&actions);
    } else {
      std::fprintf(stderr, "heldloop: no FUSE mount or loop device here\n");
    }
    held.Release();
  }
  std::filesystem::remove_all(folder);
  return status;
}
