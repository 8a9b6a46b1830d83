#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "UserFileRights.h"

namespace foundation {

struct AtomicWriteOptions {
  // Mode of a new file; an existing file keeps its own.
  mode_t newFileMode = 0644;
  // Give the file to the desktop user (for files a root process makes in that user's home).
  bool handToDesktopUser = false;
  // Made, and put in place of its target, with this user's file-system rights (root writing what
  // the user chose): the file is the user's, and it replaces only what the user could replace.
  std::optional<FileUser> writer;
};

// Why a file could not be written: the errno of the first step that failed, whether that step
// made or gave the file's name (the temporary file's creation, the rename into place), and whether
// it was refused a file already at the target (one the writer may not replace).
struct WriteFailure {
  int error = 0;
  bool naming = false;
  bool notReplaceable = false;
  const char* step = "";  // for the log
};

// A file written in pieces that replaces its target only when committed: the pieces go to a
// temporary file in the target's folder (buffered, so many small writes cost few system calls);
// Commit flushes it to disk and renames it over the target. Dropped uncommitted, the temporary
// file is removed and the target is untouched.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::string path, const AtomicWriteOptions& options = {});
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // False once anything failed (the temporary file could not be made or written).
  bool ok() const { return m_Fd >= 0 && m_Ok; }
  void Write(std::string_view piece);
  // True when the target now holds everything written.
  bool Commit();
  // The first failure; error 0 while nothing failed.
  const WriteFailure& Failure() const { return m_Failure; }

 private:
  bool Flush();
  void Abandon();
  // Notes errno as the failure of `step` unless an earlier one is noted; false.
  bool Failed(const char* step, bool naming = false, bool notReplaceable = false);
  bool RenameFailed();

  std::string m_Path;
  std::string m_Temporary;
  AtomicWriteOptions m_Options;
  int m_Fd = -1;
  bool m_Ok = true;
  WriteFailure m_Failure;
  std::string m_Buffer;
};

// Replaces the file's contents all at once: a temporary file in the same folder is written,
// flushed to disk and renamed over the target, so readers and crashes see the old contents or
// the new ones, never a mix.
bool WriteFileAtomically(const std::string& path, std::string_view contents, const AtomicWriteOptions& options = {});

// The whole file, refusing anything larger than maxBytes; nullopt when unreadable.
std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes);
// The same for an open file (left open): nullopt unless it is a regular file of at most maxBytes.
std::optional<std::string> ReadWholeDescriptor(int fd, size_t maxBytes);

}  // namespace foundation
