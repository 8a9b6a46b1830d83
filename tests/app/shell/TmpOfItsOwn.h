#pragma once
// A /tmp of the calling process's own (an empty tmpfs in its mount namespace), for a test that
// looks at what a start leaves there. The build may itself lie under /tmp (a clone there): the
// folder right under /tmp that holds it is bound back at its place, so the programs still run.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// The folder right under /tmp that holds `build`; empty when the build lies elsewhere.
inline std::filesystem::path HolderUnderTmp(const std::filesystem::path& build) {
  auto part = build.begin();
  if (part == build.end() || *part != "/" || ++part == build.end() || *part != "tmp" || ++part == build.end())
    return {};
  return std::filesystem::path("/tmp") / *part;
}

// Mounts the new /tmp and binds `holder` back into it. Call in a mount namespace of the caller's
// own: the folder is held through a descriptor taken there before the new /tmp hides it (only a
// folder of the same namespace can be bound).
inline bool MountTmpOfItsOwn(const std::filesystem::path& holder) {
  const int held = holder.empty() ? -1 : ::open(holder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (!holder.empty() && held < 0) return false;
  bool mounted = ::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") == 0;
  if (mounted && held >= 0) {
    const std::string path = "/proc/self/fd/" + std::to_string(held);
    mounted = ::mkdir(holder.c_str(), 0700) == 0 &&
              ::mount(path.c_str(), holder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
  }
  if (held >= 0) ::close(held);
  return mounted;
}
