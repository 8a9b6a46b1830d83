/*
 * Serves a file's bytes to several answers through one descriptor. SharedReadFile fixes the length
 * on opening and closes the descriptor when its last owner goes; each response keeps its own
 * offset and reads through it.
 */
#include "HTTPFileHandleResponse.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

std::shared_ptr<SharedReadFile> SharedReadFile::Open(const QString& path) {
  const int descriptor = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat facts {};
  // Checks the opened descriptor, not the path, so the facts belong to the very file that will be
  // read.
  if (::fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size < 0) {
    ::close(descriptor);
    return nullptr;
  }
  return std::shared_ptr<SharedReadFile>(new SharedReadFile(descriptor, static_cast<uint64_t>(facts.st_size)));
}

SharedReadFile::~SharedReadFile() { ::close(m_descriptor); }

QByteArray SharedReadFile::ReadAt(uint64_t position, uint64_t count) const {
  if (position >= m_length) return {};
  // Subtracting from the length avoids the overflow that position + count could cause.
  count = std::min(count, m_length - position);
  QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
  qsizetype filled = 0;
  while (filled < bytes.size()) {
    // pread leaves the descriptor's own position alone and may deliver less than asked, hence the
    // loop.
    const ssize_t got = ::pread(m_descriptor, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled),
                                static_cast<off_t>(position + static_cast<uint64_t>(filled)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += got;
  }
  bytes.truncate(filled);
  return bytes;
}

std::unique_ptr<HTTPFileHandleResponse> HTTPFileHandleResponse::initWithData(
    std::shared_ptr<const SharedReadFile> handle) {
  if (!handle) return nullptr;
  return std::unique_ptr<HTTPFileHandleResponse>(new HTTPFileHandleResponse(std::move(handle)));
}

// FileLeng has to stay declared before FileHandle: members initialise in that order, and the
// length must be read before the handle is moved away.
HTTPFileHandleResponse::HTTPFileHandleResponse(std::shared_ptr<const SharedReadFile> handle)
    : FileLeng(handle->length()), FileHandle(std::move(handle)) {}

bool HTTPFileHandleResponse::setOffset(uint64_t offset) {
  if (offset > FileLeng) return false;
  m_offset = offset;
  return true;
}

QByteArray HTTPFileHandleResponse::readDataOfLength(uint64_t length) {
  const uint64_t count = std::min(length, FileLeng - m_offset);
  QByteArray bytes = FileHandle->ReadAt(m_offset, count);
  // Moves by the planned count even after a short read, so isDone() is still reached when the file
  // has shrunk.
  m_offset += count;
  return bytes;
}
