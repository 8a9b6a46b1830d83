/*
 * Answers FUSE requests for a single file whose content comes from a callback, and sends a read
 * that reaches past the hold offset to wait on a ReadHold first. The constructor fills the
 * HeldFile before mounting and passes its address as private data, which Of() fetches back in the
 * callbacks. HeldReads() and Release() act on that same hold from the test's side.
 */
#include "HeldReadFs.h"

#include "ReadHold.h"
#include "ServedFuse.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

struct HeldFile {
  std::string name;  // "/" and the file's name
  uint64_t size = 0;
  HeldReadFs::Bytes bytes;
  uint64_t holdFrom = 0;
  ReadHold hold;
};

HeldFile& Of() { return *static_cast<HeldFile*>(fuse_get_context()->private_data); }

int GetAttr(const char* path, struct stat* info, fuse_file_info*) {
  if (ServedFuse::RootFolder(path, info)) return 0;
  const HeldFile& served = Of();
  if (path != served.name) return -ENOENT;
  info->st_mode = S_IFREG | 0444;
  info->st_nlink = 1;
  info->st_size = static_cast<off_t>(served.size);
  return 0;
}

int ReadDir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  fill(buffer, ".", nullptr, 0, FUSE_FILL_DIR_PLUS);
  fill(buffer, "..", nullptr, 0, FUSE_FILL_DIR_PLUS);
  fill(buffer, Of().name.c_str() + 1, nullptr, 0, FUSE_FILL_DIR_PLUS);
  return 0;
}

int Open(const char* path, fuse_file_info* file) {
  if (path != Of().name) return -ENOENT;
  if ((file->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
  file->direct_io = 1;
  return 0;
}

int Read(const char*, char* into, size_t size, off_t offset, fuse_file_info*) {
  HeldFile& served = Of();
  const uint64_t from = static_cast<uint64_t>(offset);
  if (offset < 0 || from >= served.size) return 0;
  size = static_cast<size_t>(std::min<uint64_t>(size, served.size - from));
  // The size was cut to the file first, so for a 100-byte file held from 100, a read of 4096 bytes
  // at 90 becomes 10 bytes, ends at 100 and does not wait.
  if (from + size > served.holdFrom) served.hold.Wait();
  served.bytes(from, into, size);
  return static_cast<int>(size);
}

}  // namespace

struct HeldReadFs::Served {
  HeldFile file;
  // Comes after the file so that it is destroyed first, while the HeldFile it was given still
  // exists.
  std::unique_ptr<ServedFuse> fuse;
};

HeldReadFs::HeldReadFs(const std::string& folder, std::string fileName, uint64_t fileSize, Bytes bytes,
                       uint64_t holdFrom)
    : m_Served(std::make_unique<Served>()) {
  m_Served->file.name = "/" + std::move(fileName);
  m_Served->file.size = fileSize;
  m_Served->file.bytes = std::move(bytes);
  m_Served->file.holdFrom = holdFrom;
  static const fuse_operations operations = [] {
    fuse_operations o{};
    o.getattr = GetAttr;
    o.readdir = ReadDir;
    o.open = Open;
    o.read = Read;
    return o;
  }();
  // A folder that already exists also fails here, leaving Path() empty and Mounted() false.
  if (::mkdir(folder.c_str(), 0700) != 0) return;
  m_Served->fuse = std::make_unique<ServedFuse>(folder, operations, &m_Served->file);
  m_Path = folder;
}

HeldReadFs::~HeldReadFs() {
  // Held reads end before the file system goes.
  Release();
  m_Served->fuse.reset();
}

bool HeldReadFs::Mounted() const { return m_Served->fuse && m_Served->fuse->Mounted(); }

int HeldReadFs::HeldReads() const { return m_Served->file.hold.Held(); }

void HeldReadFs::Release() { m_Served->file.hold.Release(); }
