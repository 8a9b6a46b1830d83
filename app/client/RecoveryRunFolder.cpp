#include "RecoveryRunFolder.h"

#include "DescriptorRoom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::shared_ptr<const RecoveryRunFolder> RecoveryRunFolder::Open(const std::string& base,
                                                                 std::optional<foundation::FileUser> owner) {
  if (base.empty() || base.front() != '/') return nullptr;
  int fd = -1;
  {
    const foundation::WritingAs writer(owner);
    if (writer.ok()) fd = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) return nullptr;
  return std::shared_ptr<const RecoveryRunFolder>(
      new RecoveryRunFolder(fd, WithoutTrailingSlashes(base), std::move(owner)));
}

RecoveryRunFolder::RecoveryRunFolder(int fd, std::string base, std::optional<foundation::FileUser> owner)
    : m_Fd(fd), m_Base(std::move(base)), m_Owner(std::move(owner)) {
  // Never from the room the window keeps: a window that cannot paint waits for ever.
  for (size_t k = 0; k < kSpareDescriptors && RoomBesidesWindow(1); ++k) {
    const int spare = ::fcntl(m_Fd, F_DUPFD_CLOEXEC, 0);
    if (spare < 0) break;
    m_Spare.push_back(spare);
  }
}

RecoveryRunFolder::~RecoveryRunFolder() {
  FreeSpare(EMFILE);
  if (m_Fd >= 0) ::close(m_Fd);
}

bool RecoveryRunFolder::FreeSpare(int error) const {
  if (error != EMFILE && error != ENFILE) return false;
  std::lock_guard lock(m_SpareMutex);
  if (m_Spare.empty()) return false;
  for (const int spare : m_Spare) ::close(spare);
  m_Spare.clear();
  return true;
}

int RecoveryRunFolder::OpenAt(int folder, const char* name, int flags) const {
  const int fd = ::openat(folder, name, flags);
  if (fd >= 0 || !FreeSpare(errno)) return fd;
  return ::openat(folder, name, flags);
}

bool RecoveryRunFolder::Holds(const std::string& path) const {
  const std::string prefix = m_Base == "/" ? m_Base : m_Base + "/";
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

void RecoveryRunFolder::RemoveFile(const std::string& path) const {
  if (!Holds(path)) return;
  const std::string relative = WithoutTrailingSlashes(path.substr(m_Base == "/" ? 1 : m_Base.size() + 1));
  int at = m_Fd;
  size_t start = 0;
  bool walked = true;
  for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', start)) {
    const std::string name = relative.substr(start, slash - start);
    start = slash + 1;
    if (name.empty()) continue;
    // Never up, and never through a link: a folder swapped for one leads nowhere.
    const int next =
        name == "." || name == ".." ? -1 : OpenAt(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (at != m_Fd) ::close(at);
    at = next;
    if (at < 0) {
      walked = false;
      break;
    }
  }
  const std::string last = relative.substr(start);
  if (walked && !last.empty() && last != "." && last != "..") ::unlinkat(at, last.c_str(), 0);
  if (at >= 0 && at != m_Fd) ::close(at);
}

void RecoveryRunFolder::RemoveFiles(const std::vector<std::string>& paths) const {
  if (paths.empty()) return;
  const foundation::WritingAs writer(m_Owner);
  if (!writer.ok()) return;
  for (const std::string& path : paths) RemoveFile(path);
}

namespace {

// A folder on the walk's way down: the folder, the next of its children to visit, its descriptor
// while held, what it is, and whether anything in it stays.
struct WalkLevel {
  size_t folder = 0;
  size_t nextChild = 0;
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  bool keeps = false;
};

}  // namespace

void RecoveryRunFolder::RemoveEmptyFolders(const MadeFolderTree& made) const {
  if (made.empty()) return;
  // rmdir leaves a folder that holds anything.
  const foundation::WritingAs writer(m_Owner);
  if (!writer.ok()) return;
  const std::vector<MadeFolderTree::Folder>& folders = made.Folders();
  // Each folder's children, as ranges of one array: parents are numbered before their children.
  std::vector<size_t> firstChild(folders.size() + 1, 0);
  for (size_t number = 1; number < folders.size(); ++number) ++firstChild[folders[number].parent + 1];
  for (size_t number = 1; number <= folders.size(); ++number) firstChild[number] += firstChild[number - 1];
  std::vector<size_t> children(folders.size());
  {
    std::vector<size_t> filled(firstChild.begin(), firstChild.end() - 1);
    for (size_t number = 1; number < folders.size(); ++number) children[filled[folders[number].parent]++] = number;
  }
  struct stat info {};
  if (::fstat(m_Fd, &info) != 0) return;
  std::vector<WalkLevel> levels{WalkLevel{MadeFolderTree::kBase, 0, m_Fd, info.st_dev, info.st_ino, false}};
  const dev_t device = info.st_dev;
  size_t lowestHeld = 1;  // the levels from here down hold their descriptors; the base's is ours
  auto closeFrom = [&levels](size_t level) {
    for (size_t at = std::max<size_t>(level, 1); at < levels.size(); ++at)
      if (levels[at].fd >= 0) ::close(levels[at].fd);
  };
  while (!levels.empty()) {
    WalkLevel& level = levels.back();
    const size_t end = firstChild[level.folder + 1];
    if (firstChild[level.folder] + level.nextChild < end) {
      const size_t number = children[firstChild[level.folder] + level.nextChild++];
      const MadeFolderTree::Folder& child = folders[number];
      const int fd = OpenAt(level.fd, child.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0 && (errno == EMFILE || errno == ENFILE) && lowestHeld + 1 < levels.size()) {
        // Still none: the walk lets go of its highest level held, and tries the child again.
        ::close(std::exchange(levels[lowestHeld].fd, -1));
        ++lowestHeld;
        --level.nextChild;
        continue;
      }
      if (fd < 0) {
        // Gone already leaves nothing here; anything else (a link, a file) stays.
        if (errno != ENOENT) level.keeps = true;
        continue;
      }
      if (::fstat(fd, &info) != 0 || info.st_dev != device) {
        ::close(fd);
        level.keeps = true;
        continue;
      }
      levels.push_back(WalkLevel{number, 0, fd, info.st_dev, info.st_ino, false});
      if (levels.size() - lowestHeld > kHeldLevels) {
        ::close(std::exchange(levels[lowestHeld].fd, -1));
        ++lowestHeld;
      }
      continue;
    }
    // Every child visited: the folder goes, from its parent, when it was made and nothing stays.
    const WalkLevel done = level;
    levels.pop_back();
    if (levels.empty()) break;
    WalkLevel& parent = levels.back();
    if (parent.fd < 0) {
      // Climbed back above the descriptors held: the parent is reached from below, and must be
      // the folder the walk came down through.
      const int up = OpenAt(done.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (up < 0 || ::fstat(up, &info) != 0 || info.st_dev != parent.device || info.st_ino != parent.inode) {
        if (up >= 0) ::close(up);
        ::close(done.fd);
        closeFrom(0);
        return;
      }
      parent.fd = up;
      lowestHeld = levels.size() - 1;
    }
    ::close(done.fd);
    const MadeFolderTree::Folder& folder = folders[done.folder];
    if (!folder.made || done.keeps || ::unlinkat(parent.fd, folder.name.c_str(), AT_REMOVEDIR) != 0)
      parent.keeps = true;
  }
}

void RemoveFilesAs(const std::vector<std::string>& paths, const std::optional<foundation::FileUser>& owner) {
  for (const std::string& path : paths) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) continue;
    if (const auto folder = RecoveryRunFolder::Open(slash == 0 ? "/" : path.substr(0, slash), owner))
      folder->RemoveFiles({path});
  }
}
