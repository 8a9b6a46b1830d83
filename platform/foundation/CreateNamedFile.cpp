#include "CreateNamedFile.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

namespace foundation {

int CreateNamedFile(const std::string& folder, const std::string& name, int flags, mode_t mode, std::string& path) {
  path = folder + "/" + name;
  const int create = flags | O_CREAT | O_EXCL | O_NOFOLLOW;
  const int fd = ::open(path.c_str(), create, mode);
  if (fd >= 0 || errno == EEXIST || name.find(':') == std::string::npos) return fd;
  std::string plain = name;
  std::replace(plain.begin(), plain.end(), ':', '-');
  path = folder + "/" + plain;
  return ::open(path.c_str(), create, mode);
}

}  // namespace foundation
