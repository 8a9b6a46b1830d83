#pragma once
// A small tmpfs mounted on a folder of its own for the test's life, for targets whose file system
// is not the disk that holds their mount point. Needs the right to mount (root); tests skip
// without it.
#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

class ScopedTmpfs {
 public:
  explicit ScopedTmpfs(uint64_t bytes) {
    char pattern[] = "/tmp/mirendale-tmpfs-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    path_ = pattern;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~ScopedTmpfs() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Path() const { return path_; }
  bool RemountReadOnly() {
    return mounted_ && ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string path_;
  bool mounted_ = false;
};
