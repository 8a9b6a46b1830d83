/*
 * Builds the readers that serve a player's byte requests, from a memory buffer or a file. Each
 * reader shares ownership of its buffer or descriptor, so it stays usable after the function that
 * made it returns.
 */
#include "MediaByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// A descriptor closed with its last holder.
struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

MediaByteSource MediaBytesInMemory(PreviewBytes bytes) {
  auto held = std::make_shared<const PreviewBytes>(std::move(bytes));
  MediaByteSource source;
  source.size = held->size();
  source.read = [held](uint64_t offset, uint8_t* into, uint32_t length) -> int64_t {
    // Must precede the unsigned subtraction, which would wrap for an offset past the end. With 10
    // bytes held, offset 8 and length 5 copy 2.
    if (offset >= held->size()) return 0;
    const uint64_t count = std::min<uint64_t>(length, held->size() - offset);
    std::memcpy(into, held->data() + offset, count);
    return static_cast<int64_t>(count);
  };
  return source;
}

std::optional<MediaByteSource> MediaBytesOfFile(const QString& path) {
  auto file = std::make_shared<OpenFile>();
  file->fd = open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
  struct stat facts {};
  // Returning here drops the only holder, which closes a descriptor that was opened.
  if (file->fd < 0 || fstat(file->fd, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size < 0) return std::nullopt;
  MediaByteSource source;
  source.size = static_cast<uint64_t>(facts.st_size);
  source.read = [file](uint64_t offset, uint8_t* into, uint32_t length) -> int64_t {
    uint64_t done = 0;
    while (done < length) {
      // One call may deliver less than asked, so the loop goes on from what is done until the
      // length or the file's end.
      const ssize_t got = pread(file->fd, into + done, length - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      // Bytes already read win over the error; -1 means none were read.
      if (got < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
      if (got == 0) break;
      done += static_cast<uint64_t>(got);
    }
    return static_cast<int64_t>(done);
  };
  return source;
}
