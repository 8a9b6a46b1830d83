#pragma once
// The body of a local HTTP answer: a file's bytes read through a handle that every answer for
// that file shares. Each read names its own position, so answers never disturb one another.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

// A file opened for reading, with its length when it was opened.
class SharedReadFile {
 public:
  // Nullptr when the path is not a regular file or cannot be opened.
  static std::shared_ptr<SharedReadFile> Open(const QString& path);
  ~SharedReadFile();
  SharedReadFile(const SharedReadFile&) = delete;
  SharedReadFile& operator=(const SharedReadFile&) = delete;

  uint64_t length() const { return m_length; }
  // Up to `count` bytes from `position`; fewer when the file has shrunk since.
  QByteArray ReadAt(uint64_t position, uint64_t count) const;

 private:
  SharedReadFile(int descriptor, uint64_t length) : m_descriptor(descriptor), m_length(length) {}
  int m_descriptor;
  uint64_t m_length;
};

class HTTPFileHandleResponse {
 public:
  // Nullptr without a handle.
  static std::unique_ptr<HTTPFileHandleResponse> initWithData(std::shared_ptr<const SharedReadFile> handle);

  uint64_t contentLength() const { return FileLeng; }
  uint64_t offset() const { return m_offset; }
  // A position past the end of the file is refused and leaves the offset as it was.
  bool setOffset(uint64_t offset);
  // Up to `length` bytes from the offset, which then moves past them.
  QByteArray readDataOfLength(uint64_t length);
  bool isDone() const { return m_offset >= FileLeng; }

 private:
  explicit HTTPFileHandleResponse(std::shared_ptr<const SharedReadFile> handle);

  uint64_t m_offset = 0;
  uint64_t FileLeng = 0;
  std::shared_ptr<const SharedReadFile> FileHandle;
};
