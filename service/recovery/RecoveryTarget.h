#pragma once
// The file a save writes. Its bytes go to a file without a name (O_TMPFILE) in the target's
// folder, or, where the file system has none, to the part name beside the target
// (RecoveryPartPath), created exclusively and never through a symbolic link. Only a complete
// file gets the target's name, and never over anything already there; a save that ends in any
// other way, the process dying included, leaves nothing under that name.
//
// A save for a user (CurrentSaveOwner) takes the user's file-system rights once, in Create, and
// keeps them until the save ends (Commit that fails, or Discard): the target is made, written,
// named and removed as the user's. The device was opened before, with the service's own rights;
// reads from it go through its descriptor. The folder is opened once, in Create, and every later
// step works in it through that descriptor, never by its path again. On the save worker's thread
// the save's user's rights are taken already, kept from an earlier save (RightsKeptBetweenSteps).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "UserFileRights.h"

class CRecoveryTarget {
 public:
  CRecoveryTarget() = default;
  ~CRecoveryTarget() { Discard(); }
  CRecoveryTarget(const CRecoveryTarget&) = delete;
  CRecoveryTarget& operator=(const CRecoveryTarget&) = delete;

  // Mode 0666 before the file-creation mask. False when nothing could be created, when
  // something already has the target's name, for a path that is not absolute, or when the folder
  // the path leads to is not the one the save was sent for (CurrentSaveFolder).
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
  // Fails Create with `error` and lets the rights go.
  bool CreateFailed(int error);
  // The written file under the target's name, never over anything there; false with errno set.
  bool GiveName();
  // The part file has the target's name or is gone.
  void ForgetPart();

  int m_Fd = -1;
  int m_Folder = -1;                              // the target's folder, from Create until the save ends
  uint64_t m_PartToken = 0;                       // the part file's entry among those in flight
  std::optional<foundation::WritingAs> m_Rights;  // the owner's, from Create until the save ends
  bool m_Unnamed = false;
  int m_Error = 0;
  bool m_Naming = false;  // m_Error came from making or giving a name
  const char* m_FailureOtherwise = nullptr;
  std::string m_Path;
  std::string m_Name;      // the target's name in its folder
  std::string m_PartName;  // the part file's, while there is one
};
