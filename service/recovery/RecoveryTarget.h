#pragma once
// The file a save writes. Its bytes go to a file without a name (O_TMPFILE) in the target's
// folder, or, where the file system has none, to the part name beside the target
// (RecoveryPartPath), created exclusively and never through a symbolic link. Only a complete
// file gets the target's name, and never over anything already there; a save that ends in any
// other way, the process dying included, leaves nothing under that name.
#include <cstddef>
#include <cstdint>
#include <string>

class CRecoveryTarget {
 public:
  CRecoveryTarget() = default;
  ~CRecoveryTarget() { Discard(); }
  CRecoveryTarget(const CRecoveryTarget&) = delete;
  CRecoveryTarget& operator=(const CRecoveryTarget&) = delete;

  // Mode 0666 before the file-creation mask. False when nothing could be created, when
  // something already has the target's name, or for a path that is not absolute.
  bool Create(const std::string& path);
  // Positioned write of all len bytes; false when fewer were written.
  bool WriteAt(const uint8_t* data, size_t len, uint64_t offset);
  // Gives the written file the target's name; false (and the file discarded) when it
  // cannot, also when that name was taken meanwhile or when closing the file reports that a
  // write failed.
  bool Commit();
  // Closes and removes what this target wrote, unless it was committed.
  void Discard();
  // The failure text for the last Create, WriteAt or Commit that failed.
  const char* FailureText() const;

 private:
  bool CreateNamedPart();
  // The written file under the target's name, never over anything there; false with errno set.
  bool GiveName();
  // The part file has the target's name or is gone.
  void ForgetPart();

  int m_Fd = -1;
  bool m_Unnamed = false;
  int m_Error = 0;
  bool m_Naming = false;  // m_Error came from making or giving a name
  const char* m_FailureOtherwise = nullptr;
  std::string m_Path;
  std::string m_PartPath;
};
