/*
 * Serves an in-memory tree of folders through FUSE in which rmdir blocks until Release is called.
 * The handlers reach the shared Folders through the FUSE context, and its mutex guards the tree,
 * the hold flag and the count of waiting removals. A caller can watch HeldRemovals rise and then
 * call Release; later removals go through at once, as nothing sets the hold again.
 */
#include "HeldRemovalFs.h"

#include "ServedFuse.h"

#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <set>

namespace {

struct Folders {
  std::mutex mutex;
  std::condition_variable released;
  std::set<std::string> made;  // "/a", "/a/b"
  bool holding = true;
  int held = 0;
};

Folders& Of() { return *static_cast<Folders*>(fuse_get_context()->private_data); }

// "/a/b" gives "/a"; "/a" gives "/", since cutting at slash 0 would leave an empty string.
std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

int GetAttr(const char* path, struct stat* info, fuse_file_info*) {
  if (ServedFuse::RootFolder(path, info)) {
    info->st_mode = S_IFDIR | 0777;
    return 0;
  }
  Folders& folders = Of();
  std::lock_guard lock(folders.mutex);
  if (folders.made.count(path) == 0) return -ENOENT;
  info->st_mode = S_IFDIR | 0777;
  info->st_nlink = 2;
  return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  fill(buffer, ".", nullptr, 0, FUSE_FILL_DIR_PLUS);
  fill(buffer, "..", nullptr, 0, FUSE_FILL_DIR_PLUS);
  Folders& folders = Of();
  std::lock_guard lock(folders.mutex);
  for (const std::string& folder : folders.made)
    if (ParentOf(folder) == path) fill(buffer, folder.c_str() + folder.rfind('/') + 1, nullptr, 0, FUSE_FILL_DIR_PLUS);
  return 0;
}

int MakeFolder(const char* path, mode_t) {
  Folders& folders = Of();
  std::lock_guard lock(folders.mutex);
  const std::string parent = ParentOf(path);
  if (parent != "/" && folders.made.count(parent) == 0) return -ENOENT;
  return folders.made.insert(path).second ? 0 : -EEXIST;
}

int RemoveFolder(const char* path) {
  Folders& folders = Of();
  std::unique_lock lock(folders.mutex);
  ++folders.held;
  // The wait gives up the mutex, so lookups, listings and HeldRemovals can take it meanwhile. The
  // checks come afterwards and judge the tree as it is on release: a folder made inside during the
  // hold gives -ENOTEMPTY.
  folders.released.wait(lock, [&] { return !folders.holding; });
  --folders.held;
  if (folders.made.count(path) == 0) return -ENOENT;
  for (const std::string& folder : folders.made)
    if (ParentOf(folder) == path) return -ENOTEMPTY;
  folders.made.erase(path);
  return 0;
}

}  // namespace

struct HeldRemovalFs::Served {
  Folders folders;
  std::unique_ptr<ServedFuse> fuse;
};

HeldRemovalFs::HeldRemovalFs(const std::string& folder) : m_Served(std::make_unique<Served>()) {
  static const fuse_operations operations = [] {
    fuse_operations o{};
    o.getattr = GetAttr;
    o.readdir = ReadDir;
    o.mkdir = MakeFolder;
    o.rmdir = RemoveFolder;
    return o;
  }();
  // If the folder already exists or can't be made, nothing is mounted: fuse stays null and
  // Mounted() returns false.
  if (::mkdir(folder.c_str(), 0700) != 0) return;
  m_Served->fuse = std::make_unique<ServedFuse>(folder, operations, &m_Served->folders);
  m_Path = folder;
}

HeldRemovalFs::~HeldRemovalFs() {
  // Held removals end before the file system goes.
  Release();
  // The handlers use folders through a raw pointer, so the file system must end while folders
  // still exists.
  m_Served->fuse.reset();
}

bool HeldRemovalFs::Mounted() const { return m_Served->fuse && m_Served->fuse->Mounted(); }

int HeldRemovalFs::HeldRemovals() const {
  std::lock_guard lock(m_Served->folders.mutex);
  return m_Served->folders.held;
}

void HeldRemovalFs::Release() {
  {
    std::lock_guard lock(m_Served->folders.mutex);
    m_Served->folders.holding = false;
  }
  m_Served->folders.released.notify_all();
}
