#include "HeldSaveFolders.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<SaveFolderHold> HeldSaveFolders::Hold(size_t number, const std::string& path,
                                                    foundation::HeldFolder opened, int& error) {
  auto known = m_Folders.find(number);
  if (known != m_Folders.end() && known->second.held) {
    m_Kept.splice(m_Kept.begin(), m_Kept, known->second.kept);
    return SaveFolderHold{known->second.identity, known->second.held};
  }
  if (!opened.ok()) {
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      error = errno;
      return std::nullopt;
    }
    opened = foundation::HeldFolder(fd);
  }
  struct stat info {};
  if (::fstat(opened.fd(), &info) != 0) {
    error = errno;
    return std::nullopt;
  }
  const FolderIdentity identity{info.st_dev, info.st_ino};
  // Saves went into the folder first held there: another one at its path is not followed.
  if (known != m_Folders.end() && !(known->second.identity == identity)) {
    error = ESTALE;
    return std::nullopt;
  }
  if (known == m_Folders.end()) known = m_Folders.emplace(number, Folder{identity, nullptr, {}}).first;
  known->second.held = std::make_shared<const foundation::HeldFolder>(std::move(opened));
  m_Kept.push_front(number);
  known->second.kept = m_Kept.begin();
  while (m_Kept.size() > kMostKept) {
    m_Folders[m_Kept.back()].held.reset();
    m_Kept.pop_back();
  }
  return SaveFolderHold{identity, known->second.held};
}
