#pragma once
// A small volume made for a test and mounted on a folder of its own: ext4 and FAT through the
// kernel (on a loop device of its own, mounted by its name: no tool looks at other devices),
// exFAT through FUSE (mount.exfat-fuse, on a loop device), FAT through fusefat (on the image
// file: its mount names no device). Needs root and the tools; `Skip()` says why it could not be
// had, for GTEST_SKIP. Unmounted and detached whatever happens; the loop device goes by itself
// and its image with it once nothing holds it, so a test killed after unmounting leaves neither.
// A FUSE daemon runs in the foreground as a child of the test that is killed when the thread that
// made this object ends (make it on a thread that outlives it); a watcher of its own session,
// left behind only by a test that ends without this object's teardown, then detaches the mount
// and removes the empty folders, so a killed test leaves no daemon, mount or image behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "AutoclearLoop.h"
#include "MountTable.h"

class MountedVolume {
 public:
  enum class Kind { Ext4, Fat, ExfatFuse, Fusefat };

  explicit MountedVolume(Kind kind, uint64_t megabytes = 32) : kind_(kind) {
    if (::geteuid() != 0) {
      skip_ = "mounting a volume needs root";
      return;
    }
    const char* tools[] = {kind == Kind::Ext4        ? "mkfs.ext4"
                           : kind == Kind::ExfatFuse ? "mkfs.exfat"
                                                     : "mkfs.fat",
                           kind == Kind::ExfatFuse ? "mount.exfat-fuse"
                           : kind == Kind::Fusefat ? "fusefat"
                                                   : "losetup",
                           "losetup", "umount"};
    for (const char* tool : tools) {
      if (!HaveTool(tool)) {
        skip_ = std::string(tool) + " is not installed";
        return;
      }
    }
    char pattern[] = "/var/tmp/mirendale-volume-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      skip_ = "no scratch folder";
      return;
    }
    scratch_ = pattern;
    image_ = scratch_ + "/volume.img";
    mountPoint_ = scratch_ + "/mnt";
    std::filesystem::create_directory(mountPoint_);
    if (!Run("truncate -s " + std::to_string(megabytes) + "M '" + image_ + "'")) {
      Fail("truncate");
      return;
    }
    const std::string make = kind == Kind::Ext4        ? "mkfs.ext4 -q -F '" + image_ + "'"
                             : kind == Kind::ExfatFuse ? "mkfs.exfat '" + image_ + "' >/dev/null"
                                                       : "mkfs.fat '" + image_ + "' >/dev/null";
    if (!Run(make)) {
      Fail("mkfs");
      return;
    }
    if (!StartWatcher()) {
      Fail("watcher");
      return;
    }
    if (kind == Kind::Fusefat) {
      if (!MountThroughDaemon({ToolPath("fusefat"), "-f", "-o", "rw+", image_, mountPoint_})) {
        Fail("fusefat");
        return;
      }
      // The daemon holds the image open: it goes with the daemon, whichever way that ends.
      std::filesystem::remove(image_);
      return;
    }
    loop_ = std::make_unique<AutoclearLoop>(image_, false);
    device_ = loop_->Device();
    if (device_.empty()) {
      Fail("loop device");
      return;
    }
    std::filesystem::remove(image_);
    if (kind == Kind::Ext4 || kind == Kind::Fat) {
      mounted_ = ::mount(device_.c_str(), mountPoint_.c_str(), kind == Kind::Ext4 ? "ext4" : "vfat", 0, nullptr) == 0;
    } else {
      // -d is its only way to stay in the foreground (its output goes nowhere).
      MountThroughDaemon({ToolPath("mount.exfat-fuse"), "-d", device_, mountPoint_});
    }
    if (!mounted_) Fail("mount");
  }

  ~MountedVolume() {
    // A file still open on it keeps it busy: detached then, it goes once that file closes.
    bool detached = false;
    if (IsMountPoint() && ::umount2(mountPoint_.c_str(), 0) != 0)
      detached = ::umount2(mountPoint_.c_str(), MNT_DETACH) == 0;
    // Unmounted, the daemon writes what it still holds and ends by itself; detached, it would
    // wait for that file, and one that never mounted has nothing to write: ended at once.
    if (daemon_ > 0) EndChild(daemon_, detached || !mounted_ ? std::chrono::seconds(0) : std::chrono::seconds(30));
    // Nothing is left for the watcher to do.
    if (watcher_ > 0) EndChild(watcher_, std::chrono::seconds(0));
    if (watcherInput_ >= 0) ::close(watcherInput_);
    loop_.reset();
    std::error_code ignored;
    if (!scratch_.empty() && !IsMountPoint()) std::filesystem::remove_all(scratch_, ignored);
  }
  MountedVolume(const MountedVolume&) = delete;
  MountedVolume& operator=(const MountedVolume&) = delete;

  // Empty when the volume is mounted; else why not.
  const std::string& Skip() const { return skip_; }
  const std::string& Path() const { return mountPoint_; }
  // "/dev/loopN"; empty for fusefat, which mounts the image file itself.
  const std::string& Device() const { return device_; }
  std::string BsdName() const { return device_.empty() ? std::string() : device_.substr(5); }

  // Every entry below the mount point with its change time, size and inode: compared before and
  // after, it shows anything written onto the volume.
  using Listing = std::map<std::string, std::tuple<int64_t, int64_t, uint64_t>>;
  Listing List() const {
    Listing listing = ListBelow({mountPoint_});
    struct stat root {};
    if (::stat(mountPoint_.c_str(), &root) == 0)
      listing["."] = {static_cast<int64_t>(root.st_mtim.tv_sec) * 1000000000 + root.st_mtim.tv_nsec, 0, 0};
    return listing;
  }

  // The same for everything below the folders.
  static Listing ListBelow(const std::vector<std::string>& folders) {
    Listing listing;
    for (const std::string& folder : folders) {
      std::error_code error;
      for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
           !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) continue;
        listing[it->path().string()] = {static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                                        static_cast<int64_t>(info.st_size), static_cast<uint64_t>(info.st_ino)};
      }
    }
    return listing;
  }

  static bool HaveTool(const std::string& tool) {
    return Run("command -v " + tool + " >/dev/null 2>&1 || test -x /usr/sbin/" + tool + " || test -x /sbin/" + tool);
  }

 private:
  static bool Run(const std::string& command) {
    const int status = std::system(("PATH=\"$PATH:/usr/sbin:/sbin\" " + command).c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // Read from the mount table: asking the mount point itself would wait on a daemon that hangs.
  bool IsMountPoint() const { return MountAt(mountPoint_).has_value(); }
  void Fail(const std::string& step) { skip_ = "could not make the volume (" + step + ")"; }

  // The tool's full path, looked up before any fork; empty when it is nowhere.
  static std::string ToolPath(const std::string& tool) {
    std::string folders = std::string(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "") + ":/usr/sbin:/sbin";
    for (size_t from = 0; from <= folders.size();) {
      const size_t colon = std::min(folders.find(':', from), folders.size());
      const std::string path = folders.substr(from, colon - from) + "/" + tool;
      if (colon > from && ::access(path.c_str(), X_OK) == 0) return path;
      from = colon + 1;
    }
    return "";
  }

  // `arguments` (the program's full path first) in a child with none of the test's files: its
  // input is `input` (else nothing), its output goes nowhere. It runs in a session of its own,
  // out of the reach of signals to the test's group, as the tools did daemonized; a child `ofTest`
  // is killed when the thread that started it ends. Other threads may allocate meanwhile: between
  // fork and exec the child makes only system calls.
  static pid_t Spawn(const std::vector<std::string>& arguments, bool ofTest, int input = -1) {
    if (arguments.empty() || arguments[0].empty()) return -1;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child != 0) return child;
    ::setsid();
    if (ofTest) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
    }
    const int nothing = ::open("/dev/null", O_RDWR);
    ::dup2(input >= 0 ? input : nothing, 0);
    ::dup2(nothing, 1);
    ::dup2(nothing, 2);
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
      for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }

  // Waits up to `limit` for the child to end by itself, then kills it; reaped either way.
  static void EndChild(pid_t child, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (::waitpid(child, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= until) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Waits on a pipe only this object writes to: should the test end without the teardown, the
  // pipe closes, and the watcher detaches the mount and removes the folders, empty by then.
  bool StartWatcher() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    watcher_ = Spawn({"/bin/sh", "-c", "read -r _; umount -l \"$0\"; rmdir \"$0\" \"$1\"", mountPoint_, scratch_},
                     false, ends[0]);
    ::close(ends[0]);
    watcherInput_ = ends[1];
    return watcher_ > 0;
  }

  // The daemon in the foreground, until its mount shows (which a busy machine may take long to);
  // false if it ends before.
  bool MountThroughDaemon(const std::vector<std::string>& arguments) {
    daemon_ = Spawn(arguments, true);
    if (daemon_ <= 0) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(mounted_ = IsMountPoint())) {
      if (::waitpid(daemon_, nullptr, WNOHANG) == daemon_) {
        daemon_ = -1;
        return false;
      }
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  Kind kind_;
  std::string skip_;
  std::string scratch_, image_, mountPoint_, device_;
  std::unique_ptr<AutoclearLoop> loop_;
  bool mounted_ = false;
  pid_t daemon_ = -1, watcher_ = -1;
  int watcherInput_ = -1;
};
