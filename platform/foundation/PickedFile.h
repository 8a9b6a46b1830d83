#pragma once
// A file the user picked for the run to read (a scan record to import, a picture to attach). As
// root acting for a user it is opened with that user's rights, so the run reads only what the
// user could read; and it is looked at before it is opened, so a FIFO or a device is refused at
// once, never waited on nor opened.

#include <optional>
#include <string>

#include "UserFileRights.h"

namespace foundation {

class PickedFile {
 public:
  // With a user, the path is followed and opened with that user's rights; without, with the run's own.
  PickedFile(const std::string& path, const std::optional<FileUser>& user);
  ~PickedFile();
  PickedFile(const PickedFile&) = delete;
  PickedFile& operator=(const PickedFile&) = delete;

  bool ok() const { return m_Fd >= 0; }
  // The file opened for reading; -1 when refused.
  int fd() const { return m_Fd; }
  // A path to the very file opened (/proc/self/fd/N), for readers that take a path; valid while
  // this object lives.
  std::string path() const;
  // Refused: the path names something other than a regular file (a FIFO, a device, a socket, a folder).
  bool notRegularFile() const { return m_NotRegularFile; }
  // Refused: why it could not be opened (errno); 0 otherwise.
  int error() const { return m_Error; }

 private:
  int m_Fd = -1;
  bool m_NotRegularFile = false;
  int m_Error = 0;
};

}  // namespace foundation
