#include "RecoveryTargetPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>

#include "RecordFolderPath.h"
#include "RecoveryPartName.h"

namespace recovery_paths {

namespace {
constexpr int kMaxNameCounter = 100000;
constexpr size_t kCommonNameMax = 255;
constexpr const char* kMiddleDot = "\xC2\xB7";

std::string WithoutNul(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\0') c = '_';
  return out;
}

// Anything at the path, a dangling link included; an error other than "missing" counts as taken.
bool Exists(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0) return true;
  return errno != ENOENT && errno != ENOTDIR;
}
}  // namespace

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::optional<std::string> SafeFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::string out = WithoutNul(name);
  for (char& c : out)
    if (c == '/') c = '_';
  return out;
}

bool RoomForName(const std::string& folder, const std::string& fileName) {
  const size_t joined = folder.size() + (folder.empty() || folder.back() == '/' ? 0 : 1);
  // Any file system takes a path this short: most files ask the target nothing.
  if (joined + fileName.size() < _POSIX_PATH_MAX) return true;
  return joined + std::min(fileName.size(), NameMaxOf(folder)) < PathMaxOf(folder);
}

std::string SafeFolderName(std::string_view name) {
  std::string component = WithoutNul(name);
  if (!component.empty() && component.front() == '.') component.replace(0, 1, kMiddleDot);
  return component;
}

std::string RelativeFolder(std::string_view filePath) {
  std::string relative;
  for (std::string_view name : record_folder_path::Components(filePath)) {
    if (!relative.empty()) relative += '/';
    relative += SafeFolderName(name);
  }
  return relative;
}

std::pair<std::string, std::string> SplitName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {name, ""};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

bool CheckFolder(const std::string& path, std::vector<std::string>* made, FolderFailure* failure,
                 foundation::HeldFolder* held, const FolderBelow* within) {
  // Below a held folder, the path is taken from its descriptor on: `rest` is the part below it.
  std::string_view base = within ? std::string_view(within->path) : std::string_view();
  while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
  const bool below = within && within->fd >= 0 && !base.empty() && path.size() > base.size() &&
                     path.compare(0, base.size(), base) == 0 && (base == "/" || path[base.size()] == '/');
  const std::string rest = below ? path.substr(base == "/" ? 1 : base.size() + 1) : path;
  // A folder there costs one open, which is what a caller that holds it needs anyway.
  const int there =
      ::openat(below ? within->fd : AT_FDCWD, rest.empty() ? "." : rest.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (there >= 0) {
    if (held)
      *held = foundation::HeldFolder(there);
    else
      ::close(there);
    return true;
  }
  // One walk down from the top, each folder looked at and made in its parent's descriptor: a path
  // costs its length once, however deep.
  const bool absolute = below || (!path.empty() && path.front() == '/');
  int at = below ? ::openat(within->fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC)
                 : ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) {
    if (failure) *failure = {errno, below ? std::string(base) : absolute ? "/" : "."};
    return false;
  }
  std::string walked = below ? std::string(base == "/" ? std::string_view() : base) : absolute ? "" : ".";
  size_t start = 0;
  bool makes = false;  // below a folder made here everything is made here
  while (start < rest.size()) {
    size_t slash = rest.find('/', start);
    if (slash == std::string::npos) slash = rest.size();
    const std::string name = rest.substr(start, slash - start);
    start = slash + 1;
    if (name.empty() || name == ".") continue;
    walked += "/" + name;
    // A folder there before is followed as its path says; below one made here nothing is.
    int next = makes ? -1 : ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    bool madeHere = false;
    if (next < 0 && (makes || errno == ENOENT) && name != "..") {
      if (::mkdirat(at, name.c_str(), 0777) == 0) {
        madeHere = true;
      } else if (errno != EEXIST) {
        // A refusal names the folder the target refused.
        if (failure) *failure = {errno, name};
        ::close(at);
        return false;
      }
      next = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      if (next < 0 && errno == ELOOP) errno = ENOTDIR;
    }
    const int refused = errno;
    ::close(at);
    if (next < 0) {
      if (failure) *failure = {refused, name};
      return false;
    }
    at = next;
    makes = makes || madeHere;
    if (madeHere && made) made->push_back(absolute ? walked : walked.substr(2));
  }
  if (held)
    *held = foundation::HeldFolder(at);
  else
    ::close(at);
  return true;
}

std::string CutAtCharacter(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  // Back over UTF-8 continuation bytes, so no character is cut in two.
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

std::string FittedName(const std::string& base, const std::string& suffix, const std::string& extension,
                       size_t nameMax) {
  const std::string tail = extension.empty() ? suffix : suffix + "." + extension;
  if (base.size() + tail.size() <= nameMax) return base + tail;
  // The extension is kept while it leaves room for some of the base; else the whole is cut.
  if (tail.size() < nameMax) {
    const std::string head = CutAtCharacter(base, nameMax - tail.size());
    if (!head.empty()) return head + tail;
  }
  return CutAtCharacter(base + tail, nameMax);
}

size_t NameMaxOf(const std::string& folder) {
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : kCommonNameMax;
}

size_t PathMaxOf(const std::string& folder) {
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_PATH_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : PATH_MAX;
}

std::optional<std::string> FreeFittedName(const std::string& base, const std::string& extension, size_t nameMax,
                                          const std::function<bool(const std::string& name)>& taken) {
  std::string candidate = FittedName(base, "", extension, nameMax);
  for (int counter = 1; taken(candidate); ++counter) {
    if (counter > kMaxNameCounter) return std::nullopt;
    candidate = FittedName(base, "(" + std::to_string(counter) + ")", extension, nameMax);
  }
  return candidate;
}

namespace {
// Anything of the name in the folder held as `folderFd`, as Exists; a look the folder refuses the
// user goes to `refused`.
bool ExistsIn(int folderFd, const std::string& name, int& refused) {
  struct stat info;
  if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return true;
  if (errno == EACCES || errno == EPERM) refused = errno;
  return errno != ENOENT && errno != ENOTDIR;
}

// The folder joined with the first free fitted name; `held` names taken besides those on disk,
// which are looked for in `folderFd` when it is a descriptor of the folder. A folder the user may
// not look into has no free name: that is `refused` (its errno), after one look.
std::optional<std::string> FreeSavePath(const std::string& folder, const std::string& fileName, size_t nameMax,
                                        const std::function<bool(const std::string& path)>& held, int folderFd = -1,
                                        int* refused = nullptr) {
  std::optional<std::string> safe = SafeFileName(fileName);
  if (!safe) return std::nullopt;
  auto [base, extension] = SplitName(*safe);
  int refusal = 0;
  // A name is taken too while a save writes under its part name.
  auto taken = [&folder, &held, folderFd, &refusal](const std::string& name) {
    const std::string path = JoinPath(folder, name);
    if (held && held(path)) return true;
    if (folderFd < 0) return Exists(path) || Exists(RecoveryPartPath(path));
    const bool there = ExistsIn(folderFd, name, refusal) || ExistsIn(folderFd, RecoveryPartPath(name), refusal);
    return there && refusal == 0;
  };
  const std::optional<std::string> name = FreeFittedName(base, extension, nameMax, taken);
  if (refusal != 0) {
    if (refused) *refused = refusal;
    return std::nullopt;
  }
  if (!name) return std::nullopt;
  return JoinPath(folder, *name);
}
}  // namespace

std::optional<std::string> CreatSaveFilePath(const std::string& folder, const std::string& fileName) {
  return FreeSavePath(folder, fileName, NameMaxOf(folder), nullptr);
}

std::string NamesInFlight::HeldKey(const std::string& path) {
  // Bytes that are not UTF-8 fold to U+FFFD: two such names then share a key, which costs a "(1)"
  // at most, never a name given twice.
  return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())).toCaseFolded().toStdString();
}

std::optional<std::string> NamesInFlight::Take(const std::string& folder, const std::string& fileName, int folderFd,
                                               int* refused) {
  std::lock_guard lock(m_Mutex);
  auto nameMax = m_NameMax.find(folder);
  if (nameMax == m_NameMax.end()) nameMax = m_NameMax.emplace(folder, NameMaxOf(folder)).first;
  std::optional<std::string> path = FreeSavePath(
      folder, fileName, nameMax->second, [this](const std::string& at) { return m_Held.count(HeldKey(at)) != 0; },
      folderFd, refused);
  if (path) m_Held.insert(HeldKey(*path));
  return path;
}

void NamesInFlight::Release(const std::string& path) {
  const std::string key = HeldKey(path);
  std::lock_guard lock(m_Mutex);
  m_Held.erase(key);
}

const PathLayoutFolders::Target& PathLayoutFolders::TargetOf(const std::string& target) {
  auto known = m_Targets.find(target);
  if (known == m_Targets.end())
    known = m_Targets.emplace(target, Target{m_NextNumber++, NameMaxOf(target), PathMaxOf(target)}).first;
  return known->second;
}

size_t PathLayoutFolders::FolderNumber(size_t parent, std::string name) {
  const auto [known, added] = m_Numbers.try_emplace(Key{parent, std::move(name)}, m_NextNumber);
  if (added) ++m_NextNumber;
  return known->second;
}

std::optional<std::string> PathLayoutFolders::SavePathFolder(const std::string& target, std::string_view filePath,
                                                             std::vector<std::string>* made, FolderFailure* failure,
                                                             const Stopped& stopped,
                                                             std::optional<SaveFolderHold>* into) {
  const Target& within = TargetOf(target);
  std::string folder = target.empty() || target.back() != '/' ? target + "/" : target;
  size_t number = within.folder;
  // A path from a record or a disk may be a million folders deep: each is looked at once, the
  // walk ends where the path passes what the target takes, and a stop ends it between folders.
  for (std::string_view found : record_folder_path::Components(filePath)) {
    if (stopped && stopped()) {
      if (failure) *failure = {ECANCELED, std::string(found)};
      return std::nullopt;
    }
    const std::string component = SafeFolderName(found);
    const std::optional<std::string> name = NameIn(number, folder, component, within.nameMax);
    if (!name) return std::nullopt;
    folder += *name + "/";
    // Room is left for the terminating NUL and a name of the file.
    if (folder.size() + 2 > within.pathMax) {
      if (failure) *failure = {ENAMETOOLONG, component, true};
      return std::nullopt;
    }
    number = FolderNumber(number, *name);
  }
  if (!Ready(target, number, folder, made, failure, into)) return std::nullopt;
  return folder;
}

namespace {
// The folder's own name, without the slash a layout folder ends with.
std::string OwnName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path.substr(path.rfind('/') + 1));
}
}  // namespace

bool PathLayoutFolders::Ready(const std::string& target, size_t number, const std::string& path,
                              std::vector<std::string>* made, FolderFailure* failure,
                              std::optional<SaveFolderHold>* into) {
  const size_t targetNumber = TargetOf(target).folder;
  int error = 0;
  // Creates the parents on the way; a folder made or found once is not looked at again, but held.
  // Folders below the target are made from the target held, so a path exchanged meanwhile for a
  // link leads nowhere new.
  foundation::HeldFolder opened;
  if (!m_Held.Known(number)) {
    std::optional<SaveFolderHold> base;
    if (number != targetNumber) {
      base = m_Held.Hold(targetNumber, target, {}, error);
      if (!base) {
        if (failure) *failure = {error, OwnName(target)};
        return false;
      }
    }
    const FolderBelow below{base ? base->held->fd() : -1, target};
    if (!CheckFolder(path, made, failure, &opened, base ? &below : nullptr)) return false;
  }
  std::optional<SaveFolderHold> held = m_Held.Hold(number, path, std::move(opened), error);
  if (!held) {
    if (failure) *failure = {error, OwnName(path)};
    return false;
  }
  if (into) *into = std::move(held);
  return true;
}

std::optional<std::string> PathLayoutFolders::TargetFolder(const std::string& target, FolderFailure* failure,
                                                           std::optional<SaveFolderHold>* into) {
  if (!Ready(target, TargetOf(target).folder, target, nullptr, failure, into)) return std::nullopt;
  return target;
}

std::optional<std::string> PathLayoutFolders::NameIn(size_t parent, const std::string& parentPath,
                                                     const std::string& name, size_t nameMax) {
  if (const auto given = m_Given.find(Key{parent, name}); given != m_Given.end()) return given->second;
  if (name.size() <= nameMax && m_Taken.count(Key{parent, name}) == 0) return name;
  // A folder there already may hold another found folder's files: the name must be free.
  auto taken = [this, parent, &parentPath](const std::string& candidate) {
    return m_Taken.count(Key{parent, candidate}) != 0 || Exists(parentPath + candidate);
  };
  std::optional<std::string> free = FreeFittedName(name, "", nameMax, taken);
  if (!free) return std::nullopt;
  m_Given.emplace(Key{parent, name}, *free);
  m_Taken.emplace(parent, *free);
  return free;
}

std::optional<std::string> PathLayoutFolders::TypeFolder(const std::string& target, const std::string& categoryText,
                                                         const std::string& fileName, std::vector<std::string>* made,
                                                         FolderFailure* failure, std::optional<SaveFolderHold>* into) {
  const std::string category = SafeFileName(categoryText).value_or("unknown");
  std::string extension = SplitName(SafeFileName(fileName).value_or("")).second;
  if (extension.empty()) extension = "unknown";
  const size_t number = FolderNumber(FolderNumber(TargetOf(target).folder, category), extension);
  const std::string folder = JoinPath(JoinPath(target, category), extension);
  if (!Ready(target, number, folder, made, failure, into)) return std::nullopt;
  return folder;
}

}  // namespace recovery_paths
