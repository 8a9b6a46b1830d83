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
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "MountTable.h"
#include "OwnChildren.h"

// libfuse's multi-threaded loop now and then still holds a worker's block when the process ends
// (a worker leaving as the loop ends), which the leak check would count against the test. Weak, so
// every file that includes this may define it.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfuse3.so\n"; }

class ServedFuse {
 public:
  // `data` is what the operations find in fuse_get_context()->private_data. With `kernelChecksModes`
  // the kernel checks each entry's owner and mode against the caller's file-system user, as for any
  // file system; otherwise the operations alone decide.
  ServedFuse(std::string folder, const fuse_operations& operations, void* data, bool kernelChecksModes = false)
      : path_(std::move(folder)) {
    if (path_.empty() || ::access("/dev/fuse", R_OK | W_OK) != 0) return;
    char program[] = "mirendale-test-fs", option[] = "-o", unmount[] = "auto_unmount",
         checked[] = "auto_unmount,default_permissions";
    char* argv[] = {program, option, kernelChecksModes ? checked : unmount, nullptr};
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
    if (mounted_) {
      loop_ = std::thread([session = session_, ended = loopEnded_] {
        fuse_loop_mt(session, 0);
        *ended = true;
      });
    }
  }
  // On a fresh folder under /tmp of its own; Path() is empty when none could be made.
  ServedFuse(const fuse_operations& operations, void* data) : ServedFuse(NewFolder(), operations, data) {}
  ~ServedFuse() {
    // The loop ends before the session's descriptor closes: libfuse's unmount closes it under
    // workers still reading it, which then report the closed (or reused) descriptor on stderr
    // while the loop cancels them, one perhaps with stderr's lock held, and the process's exit
    // waits for that lock for ever. Detached, the file system ends its connection once nothing
    // holds a file of it, and every worker's read ends quietly with it.
    // A copy of the mount in a mount namespace another process made meanwhile (a test running
    // beside this one) keeps the connection as long as that namespace lives, whatever is closed
    // here: past a moment, this connection is aborted, and every worker's read ends as quietly.
    const int control = mounted_ ? ControlOf(ConnectionOf(path_)) : -1;
    const bool detached = mounted_ && ::umount2(path_.c_str(), MNT_DETACH) == 0;
    if (mounted_ && !detached) fuse_unmount(session_);
    if (detached && !LoopEndsWithin(std::chrono::seconds(1))) Abort(control);
    if (control >= 0) ::close(control);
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

  // The connection's number in the FUSE control file system: the mount's device minor, read from
  // the mount table (asking the file system itself would need the loop).
  static std::string ConnectionOf(const std::string& path) {
    const auto mount = MountAt(path);
    const size_t colon = mount ? mount->device.find(':') : std::string::npos;
    return colon != std::string::npos ? mount->device.substr(colon + 1) : "";
  }

  // The connection's folder in the FUSE control file system (mounted on a folder of its own for
  // the moment it takes), opened while the mount keeps the connection: once the connection has
  // ended, the folder is gone with it, so its number, free again for another test's mount, is
  // never what an abort reaches.
  static int ControlOf(const std::string& connection) {
    if (connection.empty()) return -1;
    char pattern[] = "/tmp/mirendale-fusectl-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return -1;
    int control = -1;
    if (::mount("fusectl", pattern, "fusectl", 0, nullptr) == 0) {
      control = ::open((std::string(pattern) + "/" + connection).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::umount2(pattern, MNT_DETACH);
    }
    ::rmdir(pattern);
    return control;
  }

  static void Abort(int control) {
    if (control < 0) return;
    const int abort = ::openat(control, "abort", O_WRONLY | O_CLOEXEC);
    if (abort < 0) return;  // the connection has ended meanwhile
    (void)!::write(abort, "1", 1);
    ::close(abort);
  }

  bool LoopEndsWithin(std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!*loopEnded_) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  std::string path_;
  std::shared_ptr<std::atomic<bool>> loopEnded_ = std::make_shared<std::atomic<bool>>(false);
  fuse* session_ = nullptr;
  bool mounted_ = false;
  std::thread loop_;
  std::set<pid_t> watchers_;
};
