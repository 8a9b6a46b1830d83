#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "StandardPaths.h"

namespace foundation {

namespace {

// False with errno set; a write that takes nothing counts as a full disk.
bool WriteAll(int fd, std::string_view contents) {
  size_t done = 0;
  while (done < contents.size()) {
    const ssize_t written = write(fd, contents.data() + done, contents.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written == 0) errno = ENOSPC;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

// The rename itself is durable only once the folder's entry is on disk.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

}  // namespace

constexpr size_t kWriterBuffer = size_t{1} << 20;

AtomicFileWriter::AtomicFileWriter(std::string path, const AtomicWriteOptions& options)
    : m_Path(std::move(path)), m_Options(options) {
  if (m_Path.empty() || m_Path.back() == '/') return;
  m_Temporary = m_Path + ".XXXXXX";
  const WritingAs writer(options.writer);
  if (!writer.ok()) {
    errno = EPERM;
    Failed("create");
    return;
  }
  m_Fd = mkostemp(m_Temporary.data(), O_CLOEXEC);
  if (m_Fd < 0) {
    Failed("create", true);
    return;
  }
  struct stat existing {};
  const mode_t mode = lstat(m_Path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) ? (existing.st_mode & 07777)
                                                                                         : options.newFileMode;
  // Best effort: FAT keeps no modes, and its drivers refuse the change (EPERM, or ENOSYS through
  // FUSE); the file then keeps the private mode it was made with.
  (void)fchmod(m_Fd, mode);
  m_Ok = true;
  m_Buffer.reserve(kWriterBuffer);
}

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

void AtomicFileWriter::Write(std::string_view piece) {
  if (!ok()) return;
  if (m_Buffer.size() + piece.size() > kWriterBuffer && !Flush()) return;
  if (piece.size() >= kWriterBuffer) {
    m_Ok = WriteAll(m_Fd, piece) || Failed("write");
    return;
  }
  m_Buffer.append(piece);
}

bool AtomicFileWriter::Flush() {
  m_Ok = m_Ok && (WriteAll(m_Fd, m_Buffer) || Failed("write"));
  m_Buffer.clear();
  return m_Ok;
}

bool AtomicFileWriter::Commit() {
  if (m_Fd < 0 && m_Failure.error == 0) {
    errno = EINVAL;  // no file to write: a path without a name
    Failed("create");
  }
  if (!ok() || !Flush() || (fsync(m_Fd) != 0 && !Failed("sync"))) {
    Abandon();
    return false;
  }
  if (m_Options.handToDesktopUser) HandDescriptorToDesktopUser(m_Fd);
  const bool closed = close(m_Fd) == 0 || Failed("close");
  m_Fd = -1;
  const WritingAs writer(m_Options.writer);
  if (!closed || !writer.ok() || (rename(m_Temporary.c_str(), m_Path.c_str()) != 0 && !RenameFailed())) {
    unlink(m_Temporary.c_str());
    return false;
  }
  SyncFolder(ParentFolder(m_Path));
  return true;
}

bool AtomicFileWriter::RenameFailed() {
  // A file already there that may not be replaced (another's, in a folder with the sticky bit) is
  // refused with EPERM too: that is a right missing, not a name the file system refuses.
  const int error = errno;
  struct stat there {};
  const bool refusedOverAFile = (error == EPERM || error == EACCES) && lstat(m_Path.c_str(), &there) == 0;
  errno = error;
  return Failed("rename", !refusedOverAFile, refusedOverAFile);
}

bool AtomicFileWriter::Failed(const char* step, bool naming, bool notReplaceable) {
  if (m_Failure.error == 0) m_Failure = {errno != 0 ? errno : EIO, naming, notReplaceable, step};
  return false;
}

void AtomicFileWriter::Abandon() {
  if (m_Fd < 0) return;
  close(m_Fd);
  m_Fd = -1;
  const WritingAs writer(m_Options.writer);
  unlink(m_Temporary.c_str());
}

bool WriteFileAtomically(const std::string& path, std::string_view contents, const AtomicWriteOptions& options) {
  AtomicFileWriter writer(path, options);
  writer.Write(contents);
  return writer.Commit();
}

std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes) {
  // O_NONBLOCK: a FIFO planted at the path must not hang the open; regular files ignore it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  auto contents = ReadWholeDescriptor(fd, maxBytes);
  close(fd);
  return contents;
}

std::optional<std::string> ReadWholeDescriptor(int fd, size_t maxBytes) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > maxBytes)
    return std::nullopt;
  std::string contents;
  contents.reserve(static_cast<size_t>(info.st_size));
  std::vector<char> window(1 << 16);
  for (;;) {
    const ssize_t got = read(fd, window.data(), window.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || contents.size() + static_cast<size_t>(got) > maxBytes) return std::nullopt;
    if (got == 0) break;
    contents.append(window.data(), static_cast<size_t>(got));
  }
  return contents;
}

}  // namespace foundation
