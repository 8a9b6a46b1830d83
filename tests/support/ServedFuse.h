#pragma once
// A FUSE file system of a test's own, mounted on an empty folder the caller made (removed when
// this object goes) and served on threads of its own until then; fusermount's watcher unmounts it
// should the test be killed. That watcher is a child of the test and holds its output: once this
// object has unmounted, it is killed and reaped, so it never outlives the test. Needs the right to
// mount (root) and /dev/fuse; `Mounted()` tells. Its threads read the environment as they start
// more of themselves: a test sets its variables before the mount and leaves them until it is gone.
#ifndef FUSE_USE_VERSION
#define FUSE_USE_VERSION 31
#endif
#include <fuse.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "OwnChildren.h"

// libfuse's multi-threaded loop now and then still holds a worker's block when the process ends
// (a worker leaving as the loop ends), which the leak check would count against the test. Weak, so
// every file that includes this may define it.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfuse3.so\n"; }

class ServedFuse {
 public:
  // `data` is what the operations find in fuse_get_context()->private_data.
  ServedFuse(std::string folder, const fuse_operations& operations, void* data) : path_(std::move(folder)) {
    if (path_.empty() || ::access("/dev/fuse", R_OK | W_OK) != 0) return;
    char program[] = "mirendale-test-fs", option[] = "-o", unmount[] = "auto_unmount";
    char* argv[] = {program, option, unmount, nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, argv);
    session_ = fuse_new(&args, &operations, sizeof operations, data);
    fuse_opt_free_args(&args);
    if (session_ == nullptr) return;
    const std::set<pid_t> before = OwnChildren();
    mounted_ = fuse_mount(session_, path_.c_str()) == 0;
    for (pid_t child : OwnChildren()) {
      if (before.count(child) == 0 && ProgramOf(child) == "fusermount3") watchers_.insert(child);
    }
    // Several threads: one request that waits holds up no other.
    if (mounted_) loop_ = std::thread([session = session_] { fuse_loop_mt(session, 0); });
  }
  // On a fresh folder under /tmp of its own; Path() is empty when none could be made.
  ServedFuse(const fuse_operations& operations, void* data) : ServedFuse(NewFolder(), operations, data) {}
  ~ServedFuse() {
    // The loop ends before the session's descriptor closes: libfuse's unmount closes it under
    // workers still reading it, which then report the closed (or reused) descriptor on stderr
    // while the loop cancels them, one perhaps with stderr's lock held, and the process's exit
    // waits for that lock for ever. Detached, the file system ends its connection once nothing
    // holds a file of it, and every worker's read ends quietly with it.
    const bool detached = mounted_ && ::umount2(path_.c_str(), MNT_DETACH) == 0;
    if (mounted_ && !detached) fuse_unmount(session_);
    if (loop_.joinable()) loop_.join();
    if (detached) fuse_unmount(session_);  // only closes the descriptor now
    // Nothing is left for the watcher to unmount.
    for (pid_t watcher : watchers_) {
      ::kill(watcher, SIGKILL);
      ::waitpid(watcher, nullptr, 0);
    }
    if (session_ != nullptr) fuse_destroy(session_);
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  ServedFuse(const ServedFuse&) = delete;
  ServedFuse& operator=(const ServedFuse&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Path() const { return path_; }

  // The attributes of "/", the one folder; false for any other path.
  static bool RootFolder(const char* path, struct stat* info) {
    std::memset(info, 0, sizeof *info);
    if (std::strcmp(path, "/") != 0) return false;
    info->st_mode = S_IFDIR | 0755;
    info->st_nlink = 2;
    return true;
  }

 private:
  static std::string NewFolder() {
    char pattern[] = "/tmp/mirendale-fuse-XXXXXX";
    return ::mkdtemp(pattern) != nullptr ? pattern : "";
  }

  std::string path_;
  fuse* session_ = nullptr;
  bool mounted_ = false;
  std::thread loop_;
  std::set<pid_t> watchers_;
};
