#pragma once
// A folder of the machine's (/tmp, /var/cache, /dev/shm, /run, /run/Mirendale, ...) made an empty
// memory file system of the calling process's own, for a test that looks at what a run leaves
// there or plants what it finds, or gives a run places of its own. The build and the checkout may
// lie below that folder (a clone under /tmp): the folder right below it that holds each is bound
// back at its place, so the programs and the fixtures are still reached. Call in a mount
// namespace of the caller's own.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

// The folders right below `place` that hold the build or the checkout, each once; none when both
// lie elsewhere.
inline std::vector<std::filesystem::path> KeptBelow(const std::filesystem::path& place) {
  std::vector<std::filesystem::path> holders;
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(place, error);
  if (error) return holders;
  for (const char* kept : {MIRENDALE_BUILD_DIR, MIRENDALE_FIXTURE_DIR}) {
    const std::filesystem::path path = std::filesystem::canonical(kept, error);
    if (error) continue;
    const auto [placeEnd, below] = std::mismatch(real.begin(), real.end(), path.begin(), path.end());
    if (placeEnd != real.end() || below == path.end()) continue;
    const std::filesystem::path holder = real / *below;
    if (std::find(holders.begin(), holders.end(), holder) == holders.end()) holders.push_back(holder);
  }
  return holders;
}

// Covers `folder` with a memory file system of its own that holds what the machine's held, each
// entry but `left` bound back at its place (a link copied), so that `left` can be made or left
// missing in the copy without anything made on the machine. Its mode and owner are the machine's.
inline bool CopyFolderOfItsOwnWithout(const std::filesystem::path& folder, const std::string& left) {
  const int held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat info {};
  if (held < 0 || ::fstat(held, &info) != 0) {
    if (held >= 0) ::close(held);
    return false;
  }
  // Named and told apart before the mount hides them.
  std::vector<std::pair<std::string, std::filesystem::file_type>> entries;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().filename() != left) entries.emplace_back(entry.path().filename(), entry.symlink_status().type());
  char options[64];
  std::snprintf(options, sizeof options, "mode=%04o,uid=%u,gid=%u", info.st_mode & 07777, info.st_uid, info.st_gid);
  bool sound = !error && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0;
  for (const auto& [name, type] : entries) {
    if (!sound) break;
    const std::string target = (folder / name).string();
    const std::string source = "/proc/self/fd/" + std::to_string(held) + "/" + name;
    if (type == std::filesystem::file_type::symlink) {
      char link[PATH_MAX];
      const ssize_t length = ::readlinkat(held, name.c_str(), link, sizeof link - 1);
      sound = length >= 0 && ::symlink(std::string(link, static_cast<size_t>(length)).c_str(), target.c_str()) == 0;
    } else if (type == std::filesystem::file_type::directory) {
      sound = ::mkdir(target.c_str(), 0700) == 0 &&
              ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
    } else {
      const int made = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      sound =
          made >= 0 && ::close(made) == 0 && ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
  }
  ::close(held);
  return sound;
}

// Gives the parent of `place` a copy of its own without `place` (CopyFolderOfItsOwnWithout), so
// that a run there makes `place` anew; a parent the machine lacks too is made in a copy of the
// folder above it.
inline bool MountFolderParentOfItsOwn(const std::filesystem::path& place) {
  const std::filesystem::path parent = place.parent_path();
  struct stat info {};
  if (::lstat(parent.c_str(), &info) == 0) return CopyFolderOfItsOwnWithout(parent, place.filename());
  return errno == ENOENT && parent != place.root_path() && MountFolderParentOfItsOwn(parent) &&
         ::mkdir(parent.c_str(), 0755) == 0;
}

// Mounts the memory file system over `place` and binds back what KeptBelow names. Each kept folder
// is held through a descriptor taken before the mount hides it (only a folder of the same
// namespace can be bound). A `place` the machine lacks (/run/Mirendale) is made in a copy of its
// parent (CopyFolderOfItsOwnWithout), never on the machine.
inline bool MountFolderOfItsOwn(const std::filesystem::path& place, const std::string& options,
                                unsigned long flags = 0) {
  struct stat existing {};
  if (::lstat(place.c_str(), &existing) != 0) {
    if (errno != ENOENT || !place.has_relative_path()) return false;
    if (!MountFolderParentOfItsOwn(place) || ::mkdir(place.c_str(), 0700) != 0) return false;
  }
  const std::vector<std::filesystem::path> holders = KeptBelow(place);
  std::vector<int> held;
  bool sound = true;
  for (const std::filesystem::path& holder : holders) {
    held.push_back(::open(holder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    sound = sound && held.back() >= 0;
  }
  sound = sound && ::mount("tmpfs", place.c_str(), "tmpfs", flags, options.c_str()) == 0;
  for (size_t i = 0; sound && i < holders.size(); ++i) {
    const std::string path = "/proc/self/fd/" + std::to_string(held[i]);
    sound = ::mkdir(holders[i].c_str(), 0700) == 0 &&
            ::mount(path.c_str(), holders[i].c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
  }
  for (const int fd : held)
    if (fd >= 0) ::close(fd);
  return sound;
}

// Whether `entry` is one of the folders bound back into `place`: what a listing of it passes over.
inline bool IsKeptBelow(const std::filesystem::path& place, const std::filesystem::path& entry) {
  const std::vector<std::filesystem::path> holders = KeptBelow(place);
  return std::find(holders.begin(), holders.end(), entry) != holders.end();
}
