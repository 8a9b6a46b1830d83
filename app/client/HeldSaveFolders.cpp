/*
 * Hands out shared holds on numbered folders and keeps the last used ones open. Hold reuses an
 * open descriptor or opens the folder again, checks it against the identity first recorded, and
 * then trims the list to MostKept. Identities outlast their descriptors, which is what makes the
 * check on reopening possible.
 */
#include "HeldSaveFolders.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

std::optional<SaveFolderHold> HeldSaveFolders::Hold(size_t number, const std::string& path,
                                                    foundation::HeldFolder opened, int& error) {
  auto known = m_Folders.find(number);
  if (known != m_Folders.end() && known->second.held) {
    // Moving the node within the list keeps the stored iterator valid.
    m_Kept.splice(m_Kept.begin(), m_Kept, known->second.kept);
    return SaveFolderHold{known->second.identity, known->second.held};
  }
  if (!opened.ok()) {
    const char* at = path.empty() ? "." : path.c_str();
    int fd = ::open(at, O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Out of descriptors: the kept folders are what this holds, so they go first.
    if (fd < 0 && (errno == EMFILE || errno == ENFILE) && !m_Kept.empty()) {
      LetGoOfKept(0);
      fd = ::open(at, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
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
  // Entered only after every check, so a failed first attempt leaves the number unknown.
  if (known == m_Folders.end()) known = m_Folders.emplace(number, Folder{identity, nullptr, {}}).first;
  known->second.held = std::make_shared<const foundation::HeldFolder>(std::move(opened));
  m_Kept.push_front(number);
  known->second.kept = m_Kept.begin();
  // The new folder is at the front and MostKept is at least 1, so this cannot drop it.
  LetGoOfKept(MostKept());
  return SaveFolderHold{identity, known->second.held};
}

void HeldSaveFolders::LetGoOfKept(size_t most) {
  while (m_Kept.size() > most) {
    // Only this reference goes: a save in flight keeps the descriptor open through its own.
    m_Folders[m_Kept.back()].held.reset();
    m_Kept.pop_back();
  }
}

size_t HeldSaveFolders::MostKept() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMostKept;
  // A limit of 256 gives 16, 1024 or more gives 64, and 10 gives 0, raised to 1.
  return static_cast<size_t>(std::clamp<rlim_t>(limit.rlim_cur / 16, 1, kMostKept));
}
