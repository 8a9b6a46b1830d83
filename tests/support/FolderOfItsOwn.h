#pragma once
// A folder of the machine's (/tmp, /var/cache, /dev/shm, /run, ...) made an empty memory file
// system of the calling process's own, for a test that looks at what a run leaves there or plants
// what it finds. The build and the checkout may lie below that folder (a clone under /tmp): the
// folder right below it that holds each is bound back at its place, so the programs and the
// fixtures are still reached. Call in a mount namespace of the caller's own.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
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

// Mounts the memory file system over `place` and binds back what KeptBelow names. Each kept folder
// is held through a descriptor taken before the mount hides it (only a folder of the same
// namespace can be bound).
inline bool MountFolderOfItsOwn(const std::filesystem::path& place, const std::string& options,
                                unsigned long flags = 0) {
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
