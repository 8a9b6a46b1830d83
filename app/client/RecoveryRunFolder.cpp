#include "RecoveryRunFolder.h"

#include <fcntl.h>
#include <unistd.h>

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

RecoveryRunFolder::~RecoveryRunFolder() {
  if (m_Fd >= 0) ::close(m_Fd);
}

bool RecoveryRunFolder::Holds(const std::string& path) const {
  const std::string prefix = m_Base == "/" ? m_Base : m_Base + "/";
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

void RecoveryRunFolder::Remove(const std::string& path, int flags) const {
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
        name == "." || name == ".." ? -1 : ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (at != m_Fd) ::close(at);
    at = next;
    if (at < 0) {
      walked = false;
      break;
    }
  }
  const std::string last = relative.substr(start);
  if (walked && !last.empty() && last != "." && last != "..") ::unlinkat(at, last.c_str(), flags);
  if (at >= 0 && at != m_Fd) ::close(at);
}

void RecoveryRunFolder::RemoveFiles(const std::vector<std::string>& paths) const {
  if (paths.empty()) return;
  const foundation::WritingAs writer(m_Owner);
  if (!writer.ok()) return;
  for (const std::string& path : paths) Remove(path, 0);
}

void RecoveryRunFolder::RemoveEmptyFolders(const std::vector<std::string>& made) const {
  if (made.empty()) return;
  // rmdir leaves a folder that holds anything.
  const foundation::WritingAs writer(m_Owner);
  if (!writer.ok()) return;
  for (auto folder = made.rbegin(); folder != made.rend(); ++folder) Remove(*folder, AT_REMOVEDIR);
}

void RemoveFilesAs(const std::vector<std::string>& paths, const std::optional<foundation::FileUser>& owner) {
  for (const std::string& path : paths) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) continue;
    if (const auto folder = RecoveryRunFolder::Open(slash == 0 ? "/" : path.substr(0, slash), owner))
      folder->RemoveFiles({path});
  }
}
