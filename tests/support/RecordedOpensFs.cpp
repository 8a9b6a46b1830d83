/*
 * Serves a fixed list of entries as a FUSE file system that can only be read, and records which
 * user listed, opened or read which path. The constructor hands the entries to a Tree and mounts
 * it; the callbacks get that Tree back through the private data of the FUSE context. Listings,
 * opens and reads are recorded before they are answered, so refused opens count too. Reads of a
 * held entry then wait until Release.
 */
#include "RecordedOpensFs.h"

#include "ReadHold.h"
#include "ServedFuse.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

struct Tree {
  // Filled before the mount and not changed after, so the callbacks search it without the mutex.
  std::vector<RecordedOpensFs::Entry> entries;
  ReadHold hold;
  mutable std::mutex mutex;
  std::vector<RecordedOpensFs::Access> accesses;  // under the mutex

  const RecordedOpensFs::Entry* Find(const char* path) const {
    for (const auto& entry : entries)
      if (entry.path == path) return &entry;
    return nullptr;
  }
  // Call it only from within a FUSE callback: the context names the requesting user only there.
  void Record(const char* what, const char* path) {
    const std::lock_guard lock(mutex);
    accesses.push_back({fuse_get_context()->uid, what, path});
  }
};

Tree& Of() { return *static_cast<Tree*>(fuse_get_context()->private_data); }

// The folder an entry lies in: "/a" for "/a/b", "/" for "/a".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

int GetAttr(const char* path, struct stat* info, fuse_file_info*) {
  if (ServedFuse::RootFolder(path, info)) return 0;
  const RecordedOpensFs::Entry* entry = Of().Find(path);
  if (entry == nullptr) return -ENOENT;
  info->st_mode = entry->mode;
  info->st_nlink = S_ISDIR(entry->mode) ? 2 : 1;
  info->st_uid = entry->owner;
  info->st_gid = entry->owner;
  // A symbolic link's content is its target, so its size is the target's length.
  info->st_size = static_cast<off_t>(entry->content.size());
  return 0;
}

int ReadLink(const char* path, char* into, size_t size) {
  const RecordedOpensFs::Entry* entry = Of().Find(path);
  if (entry == nullptr || !S_ISLNK(entry->mode)) return -EINVAL;
  if (size == 0) return -EINVAL;
  // FUSE counts the closing null in `size`, so a longer target is cut: "/abc" into 4 bytes gives
  // "/ab".
  const size_t n = std::min(size - 1, entry->content.size());
  std::memcpy(into, entry->content.data(), n);
  into[n] = '\0';
  return 0;
}

int OpenDir(const char* path, fuse_file_info*) {
  Of().Record("list", path);
  return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  fill(buffer, ".", nullptr, 0, FUSE_FILL_DIR_PLUS);
  fill(buffer, "..", nullptr, 0, FUSE_FILL_DIR_PLUS);
  for (const auto& entry : Of().entries) {
    if (FolderOf(entry.path) == path)
      fill(buffer, entry.path.c_str() + entry.path.rfind('/') + 1, nullptr, 0, FUSE_FILL_DIR_PLUS);
  }
  return 0;
}

int Open(const char* path, fuse_file_info* file) {
  Of().Record("open", path);
  const RecordedOpensFs::Entry* entry = Of().Find(path);
  if (entry == nullptr || !S_ISREG(entry->mode)) return -ENOENT;
  if ((file->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
  // Bypasses the page cache, so a repeated read reaches Read and is recorded too.
  file->direct_io = 1;
  return 0;
}

int Read(const char* path, char* into, size_t size, off_t offset, fuse_file_info*) {
  Tree& tree = Of();
  tree.Record("read", path);
  const RecordedOpensFs::Entry* entry = tree.Find(path);
  // A read at or past the end returns 0 without being held, and the subtraction below cannot wrap.
  if (entry == nullptr || offset < 0 || static_cast<size_t>(offset) >= entry->content.size()) return 0;
  // The mutex is free by now, so Accesses can be asked while the read waits.
  if (entry->held) tree.hold.Wait();
  // With 10 bytes of content, 4096 asked at offset 8 gives 2.
  size = std::min(size, entry->content.size() - static_cast<size_t>(offset));
  std::memcpy(into, entry->content.data() + offset, size);
  return static_cast<int>(size);
}

}  // namespace

struct RecordedOpensFs::Served {
  // Declared before `fuse` so that it outlives it: the callbacks use its address.
  Tree tree;
  std::unique_ptr<ServedFuse> fuse;
};

RecordedOpensFs::RecordedOpensFs(const std::string& folder, std::vector<Entry> entries)
    : m_Served(std::make_unique<Served>()) {
  m_Served->tree.entries = std::move(entries);
  static const fuse_operations operations = [] {
    fuse_operations o{};
    o.getattr = GetAttr;
    o.readlink = ReadLink;
    o.opendir = OpenDir;
    o.readdir = ReadDir;
    o.open = Open;
    o.read = Read;
    return o;
  }();
  // A folder that already exists fails here too, leaving `fuse` null and Mounted false.
  if (::mkdir(folder.c_str(), 0755) != 0) return;
  m_Served->fuse = std::make_unique<ServedFuse>(folder, operations, &m_Served->tree, true);
  m_Path = folder;
}

RecordedOpensFs::~RecordedOpensFs() {
  // Held reads end before the file system goes.
  Release();
  m_Served->fuse.reset();
}

bool RecordedOpensFs::Mounted() const { return m_Served->fuse && m_Served->fuse->Mounted(); }

std::vector<RecordedOpensFs::Access> RecordedOpensFs::Accesses() const {
  const std::lock_guard lock(m_Served->tree.mutex);
  return m_Served->tree.accesses;
}

int RecordedOpensFs::HeldReads() const { return m_Served->tree.hold.Held(); }

void RecordedOpensFs::Release() { m_Served->tree.hold.Release(); }
