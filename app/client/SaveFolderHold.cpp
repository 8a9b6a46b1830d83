#include "SaveFolderHold.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<SaveFolderHold> HoldSaveFolder(const std::string& savePath) {
  const size_t slash = savePath.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string folder = slash == 0 ? "/" : savePath.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto held = std::make_shared<const foundation::HeldFolder>(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return SaveFolderHold{FolderIdentity{info.st_dev, info.st_ino}, std::move(held)};
}
