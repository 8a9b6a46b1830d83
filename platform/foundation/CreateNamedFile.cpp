/*
 * Creates files exclusively, so an existing one is never opened; CreateNumberedFile builds on
 * CreateNamedFile and relies on its errno to choose between the next number and giving up.
 */
#include "CreateNamedFile.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

namespace foundation {

int CreateNamedFile(const std::string& folder, const std::string& name, int flags, mode_t mode, std::string& path) {
  path = folder + "/" + name;
  const int create = flags | O_CREAT | O_EXCL | O_NOFOLLOW;
  const int fd = ::open(path.c_str(), create, mode);
  // A taken name is left to the caller, not retried with '-'.
  if (fd >= 0 || errno == EEXIST || name.find(':') == std::string::npos) return fd;
  std::string plain = name;
  std::replace(plain.begin(), plain.end(), ':', '-');
  path = folder + "/" + plain;
  return ::open(path.c_str(), create, mode);
}

int CreateNumberedFile(const std::string& folder, const std::string& stem, const std::string& extension, int flags,
                       mode_t mode, std::string& path) {
  constexpr int kMostNumbers = 1000;
  for (int number = 1; number <= kMostNumbers; ++number) {
    // Stem "log" with ".txt" gives "log.txt", then "log-2.txt", up to "log-1000.txt".
    const std::string name = number == 1 ? stem + extension : stem + "-" + std::to_string(number) + extension;
    std::string candidate;
    const int fd = CreateNamedFile(folder, name, flags, mode, candidate);
    if (fd >= 0) {
      path = candidate;
      return fd;
    }
    // Another number would not cure other errors.
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace foundation
