/*
 * Serves one in-memory folder through FUSE whose files take every write and then fail when they
 * are closed. The constructor gives a single Files object to ServedFuse as private data; the file
 * callbacks get it back through Of() and hold its mutex while they use the map. Names reads the
 * same map under the same lock from the test's side. Refused bytes stay in the map, so a test can
 * see which names the code under test left, removed or renamed.
 */
#include "FlushRefusingFs.h"

#include "ServedFuse.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace {

// One folder of files, "/" only; a file is its bytes.
struct Files {
  std::mutex mutex;
  // Keyed by the path FUSE passes, leading slash included, which is why listings skip the first
  // character.
  std::map<std::string, std::string> bytes;
  // A positive errno value; Flush negates it, as FUSE expects.
  int flushError = EIO;
};

// Works only inside a FUSE callback, where the context belongs to the current request.
Files& Of() { return *static_cast<Files*>(fuse_get_context()->private_data); }

int GetAttr(const char* path, struct stat* info, fuse_file_info*) {
  if (ServedFuse::RootFolder(path, info)) return 0;
  Files& files = Of();
  std::lock_guard lock(files.mutex);
  const auto found = files.bytes.find(path);
  if (found == files.bytes.end()) return -ENOENT;
  info->st_mode = S_IFREG | 0644;
  info->st_nlink = 1;
  info->st_size = static_cast<off_t>(found->second.size());
  return 0;
}

int ReadDir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  fill(buffer, ".", nullptr, 0, FUSE_FILL_DIR_PLUS);
  fill(buffer, "..", nullptr, 0, FUSE_FILL_DIR_PLUS);
  Files& files = Of();
  std::lock_guard lock(files.mutex);
  for (const auto& [name, bytes] : files.bytes) fill(buffer, name.c_str() + 1, nullptr, 0, FUSE_FILL_DIR_PLUS);
  return 0;
}

int Create(const char* path, mode_t, fuse_file_info*) {
  Files& files = Of();
  std::lock_guard lock(files.mutex);
  return files.bytes.emplace(path, std::string()).second ? 0 : -EEXIST;
}

int Open(const char* path, fuse_file_info*) {
  Files& files = Of();
  std::lock_guard lock(files.mutex);
  return files.bytes.count(path) != 0 ? 0 : -ENOENT;
}

// A write past the end fills the gap with zero bytes: 2 bytes at offset 4 of an empty file make it
// 6 long.
int Write(const char* path, const char* data, size_t size, off_t offset, fuse_file_info*) {
  Files& files = Of();
  std::lock_guard lock(files.mutex);
  const auto found = files.bytes.find(path);
  if (found == files.bytes.end()) return -ENOENT;
  std::string& bytes = found->second;
  if (bytes.size() < static_cast<size_t>(offset) + size) bytes.resize(static_cast<size_t>(offset) + size);
  std::memcpy(bytes.data() + offset, data, size);
  return static_cast<int>(size);
}

// FUSE calls this when a descriptor is closed, and the result becomes close's error. An empty file
// passes, so creating and closing one succeeds; a name already unlinked passes too.
int Flush(const char* path, fuse_file_info*) {
  Files& files = Of();
  std::lock_guard lock(files.mutex);
  const auto found = files.bytes.find(path);
  return found != files.bytes.end() && !found->second.empty() ? -files.flushError : 0;
}

int Unlink(const char* path) {
  Files& files = Of();
  std::lock_guard lock(files.mutex);
  return files.bytes.erase(path) != 0 ? 0 : -ENOENT;
}

// Replaces an existing target unless RENAME_NOREPLACE is set; other flags, such as an exchange,
// are refused.
int Rename(const char* from, const char* to, unsigned int flags) {
  if ((flags & ~RENAME_NOREPLACE) != 0) return -EINVAL;
  Files& files = Of();
  std::lock_guard lock(files.mutex);
  const auto found = files.bytes.find(from);
  if (found == files.bytes.end()) return -ENOENT;
  if ((flags & RENAME_NOREPLACE) != 0 && files.bytes.count(to) != 0) return -EEXIST;
  // The bytes are moved out before the erase, which invalidates the iterator. Inserting last also
  // keeps a file renamed to its own name.
  std::string bytes = std::move(found->second);
  files.bytes.erase(found);
  files.bytes[to] = std::move(bytes);
  return 0;
}

// A name unlinked goes at once, as on a disk, even while the file's release is still on its way:
// libfuse would otherwise keep it under a hidden name until then.
void* Init(fuse_conn_info*, fuse_config* config) {
  config->hard_remove = 1;
  // What init returns becomes the private data of later callbacks, so the pointer has to be passed
  // on for Of() to work.
  return fuse_get_context()->private_data;
}

}  // namespace

// Members are destroyed in reverse order, so fuse goes before the files its callbacks point to.
struct FlushRefusingFs::Served {
  Files files;
  std::unique_ptr<ServedFuse> fuse;
};

FlushRefusingFs::FlushRefusingFs(int flushError) : m_Served(std::make_unique<Served>()) {
  // Set before ServedFuse is made, since requests may arrive from then on.
  m_Served->files.flushError = flushError;
  static const fuse_operations operations = [] {
    fuse_operations o{};
    o.init = Init;
    o.getattr = GetAttr;
    o.readdir = ReadDir;
    o.create = Create;
    o.open = Open;
    o.write = Write;
    o.flush = Flush;
    o.unlink = Unlink;
    o.rename = Rename;
    return o;
  }();
  m_Served->fuse = std::make_unique<ServedFuse>(operations, &m_Served->files);
  m_Path = m_Served->fuse->Path();
}

// Defined here because Served is incomplete in the header and unique_ptr needs the whole type to
// delete it.
FlushRefusingFs::~FlushRefusingFs() = default;

bool FlushRefusingFs::Mounted() const { return m_Served->fuse->Mounted(); }

std::vector<std::string> FlushRefusingFs::Names() const {
  std::vector<std::string> names;
  std::lock_guard lock(m_Served->files.mutex);
  for (const auto& [name, bytes] : m_Served->files.bytes) names.push_back(name.substr(1));
  return names;
}
