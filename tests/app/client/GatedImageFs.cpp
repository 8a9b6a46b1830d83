// Serves in-memory images through FUSE callbacks and makes chosen reads and opens sleep on one
// condition variable until the gates change. The constructor fills the image map before mounting
// and hands its address to FUSE as private data, so the callbacks reach through Of() the same
// state that the public methods change. The image bytes stay unchanged from then on and are read
// without the lock, while the gates, waiting counts and read log are touched only under the mutex.
// Read() logs the request, waits if its range reaches the gate, and only then copies bytes.
#define FUSE_USE_VERSION 31
#include "GatedImageFs.h"

#include "ServedFuse.h"

#include <fuse.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>

namespace {

struct Images {
  std::map<std::string, std::vector<uint8_t>> bytes;  // by "/<name>"
  std::mutex mutex;
  std::condition_variable opened;
  std::map<std::string, uint64_t> heldFrom;  // by "/<name>"
  std::set<std::string> openHeld;            // by "/<name>"
  // Reads and opens count together here, and an entry stays at zero once its waiters have left.
  std::map<std::string, int> waiting;
  std::map<std::string, std::vector<uint64_t>> readFrom;  // where each read began
};

// Usable only inside a FUSE callback, because the context belongs to the request being served.
Images& Of() { return *static_cast<Images*>(fuse_get_context()->private_data); }

int GetAttr(const char* path, struct stat* info, fuse_file_info*) {
  std::memset(info, 0, sizeof *info);
  if (std::strcmp(path, "/") == 0) {
    info->st_mode = S_IFDIR | 0755;
    info->st_nlink = 2;
    return 0;
  }
  const Images& images = Of();
  const auto found = images.bytes.find(path);
  if (found == images.bytes.end()) return -ENOENT;
  info->st_mode = S_IFREG | 0444;
  info->st_nlink = 1;
  info->st_size = static_cast<off_t>(found->second.size());
  return 0;
}

int ReadDir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  fill(buffer, ".", nullptr, 0, FUSE_FILL_DIR_PLUS);
  fill(buffer, "..", nullptr, 0, FUSE_FILL_DIR_PLUS);
  // Directory entries must be bare names, so the leading "/" of the key is skipped.
  for (const auto& [name, bytes] : Of().bytes) fill(buffer, name.c_str() + 1, nullptr, 0, FUSE_FILL_DIR_PLUS);
  return 0;
}

int OpenFile(const char* path, fuse_file_info* file) {
  Images& images = Of();
  if (images.bytes.count(path) == 0) return -ENOENT;
  if ((file->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
  {
    std::unique_lock lock(images.mutex);
    const auto held = [&] { return images.openHeld.count(path) != 0; };
    if (held()) {
      ++images.waiting[path];
      // A notification wakes the waiters of every image, so each checks its own path again before
      // going on.
      images.opened.wait(lock, [&] { return !held(); });
      --images.waiting[path];
    }
  }
  // Every read reaches the file system: none is answered from the page cache past the gate.
  file->direct_io = 1;
  return 0;
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*) {
  Images& images = Of();
  const auto found = images.bytes.find(path);
  if (found == images.bytes.end()) return -ENOENT;
  {
    std::unique_lock lock(images.mutex);
    // Logged before the wait, so ReadsFrom() already counts a read that is still held.
    images.readFrom[path].push_back(static_cast<uint64_t>(offset));
    const auto held = [&] {
      const auto gate = images.heldFrom.find(path);
      // The end of the range decides, not its start: with a gate at 4096, 4096 bytes from 0 pass,
      // but the same size from 1 ends at 4097 and waits.
      return gate != images.heldFrom.end() && static_cast<uint64_t>(offset) + size > gate->second;
    };
    if (held()) {
      ++images.waiting[path];
      images.opened.wait(lock, [&] { return !held(); });
      --images.waiting[path];
    }
  }
  const std::vector<uint8_t>& bytes = found->second;
  if (offset < 0 || static_cast<uint64_t>(offset) >= bytes.size()) return 0;
  const size_t count = std::min(size, bytes.size() - static_cast<size_t>(offset));
  std::memcpy(buffer, bytes.data() + offset, count);
  return static_cast<int>(count);
}

}  // namespace

struct GatedImageFs::Served {
  Images images;
  // Declared after the images so that it is destroyed before the data its callbacks point to.
  std::unique_ptr<ServedFuse> mount;
};

GatedImageFs::GatedImageFs(const std::string& folder, std::map<std::string, std::vector<uint8_t>> images)
    : m_Served(std::make_unique<Served>()) {
  for (auto& [name, bytes] : images) m_Served->images.bytes.emplace("/" + name, std::move(bytes));
  static const fuse_operations operations = [] {
    fuse_operations o{};
    o.getattr = GetAttr;
    o.readdir = ReadDir;
    o.open = OpenFile;
    o.read = Read;
    return o;
  }();
  // Reads are served side by side: one held at the gate holds up no other.
  if (::mkdir(folder.c_str(), 0700) != 0) return;
  // Reached only if the folder was newly made; otherwise the mount stays null, the path empty and
  // Mounted() false.
  m_Served->mount = std::make_unique<ServedFuse>(folder, operations, &m_Served->images);
  m_Path = folder;
}

GatedImageFs::~GatedImageFs() {
  // Reads still held let go first, so the unmount waits for none of them.
  Open();
  m_Served->mount.reset();
}

bool GatedImageFs::Mounted() const { return m_Served->mount && m_Served->mount->Mounted(); }

void GatedImageFs::HoldFrom(const std::string& name, uint64_t offset) {
  {
    std::lock_guard lock(m_Served->images.mutex);
    m_Served->images.heldFrom["/" + name] = offset;
  }
  // Reads below a gate moved on go through.
  m_Served->images.opened.notify_all();
}

void GatedImageFs::Open() {
  {
    std::lock_guard lock(m_Served->images.mutex);
    // Gates are erased, not marked open, so a later HoldFrom() or HoldOpens() holds again.
    m_Served->images.heldFrom.clear();
    m_Served->images.openHeld.clear();
  }
  m_Served->images.opened.notify_all();
}

void GatedImageFs::HoldOpens(const std::string& name) {
  std::lock_guard lock(m_Served->images.mutex);
  // No notification is needed, since adding a name can only make opens wait.
  m_Served->images.openHeld.insert("/" + name);
}

int GatedImageFs::ReadsFrom(const std::string& name, uint64_t offset) const {
  std::lock_guard lock(m_Served->images.mutex);
  const auto found = m_Served->images.readFrom.find("/" + name);
  if (found == m_Served->images.readFrom.end()) return 0;
  return static_cast<int>(
      std::count_if(found->second.begin(), found->second.end(), [offset](uint64_t from) { return from >= offset; }));
}

// A waiter counts until it has woken and retaken the mutex, so this may stay above zero briefly
// after Open().
int GatedImageFs::Waiting(const std::string& name) const {
  std::lock_guard lock(m_Served->images.mutex);
  const auto found = m_Served->images.waiting.find("/" + name);
  return found != m_Served->images.waiting.end() ? found->second : 0;
}
