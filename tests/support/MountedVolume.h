#pragma once
// A small volume made for a test and mounted on a folder of its own: ext4 and FAT through the
// kernel (on a loop device of its own, mounted by its name: no tool looks at other devices),
// exFAT through FUSE (mount.exfat-fuse, on a loop device), FAT through fusefat (on the image
// file: its mount names no device). Needs root and the tools; `Skip()` says why it could not be
// had, for GTEST_SKIP. Unmounted and detached whatever happens; the loop device goes by itself
// and its image with it once nothing holds it, so a test killed after unmounting leaves neither.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "AutoclearLoop.h"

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
                           "losetup", "fusermount"};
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
    if (kind == Kind::Fusefat) {
      if (!Run("fusefat -o rw+ '" + image_ + "' '" + mountPoint_ + "' >/dev/null 2>&1")) {
        Fail("fusefat");
        return;
      }
      mounted_ = true;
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
      mounted_ = Run("mount.exfat-fuse '" + device_ + "' '" + mountPoint_ + "' >/dev/null 2>&1");
    }
    if (!mounted_) Fail("mount");
  }

  ~MountedVolume() {
    if (mounted_) {
      if (kind_ == Kind::Ext4 || kind_ == Kind::Fat)
        ::umount2(mountPoint_.c_str(), 0);
      else
        Run("fusermount -u '" + mountPoint_ + "'");
    }
    loop_.reset();
    std::error_code ignored;
    if (!scratch_.empty() && (!mounted_ || !IsMountPoint())) std::filesystem::remove_all(scratch_, ignored);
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
  bool IsMountPoint() const {
    struct stat here {
    }, parent{};
    return ::stat(mountPoint_.c_str(), &here) == 0 && ::stat(scratch_.c_str(), &parent) == 0 &&
           here.st_dev != parent.st_dev;
  }
  void Fail(const std::string& step) { skip_ = "could not make the volume (" + step + ")"; }

  Kind kind_;
  std::string skip_;
  std::string scratch_, image_, mountPoint_, device_;
  std::unique_ptr<AutoclearLoop> loop_;
  bool mounted_ = false;
};
