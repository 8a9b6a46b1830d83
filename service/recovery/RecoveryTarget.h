#pragma once
// The file a save writes: created exclusively, never through a symbolic link. A save that
// fails discards it, so no partial file can be taken for a recovered one.
#include <cstddef>
#include <cstdint>
#include <string>

class CRecoveryTarget {
 public:
  CRecoveryTarget() = default;
  ~CRecoveryTarget() { Close(); }
  CRecoveryTarget(const CRecoveryTarget&) = delete;
  CRecoveryTarget& operator=(const CRecoveryTarget&) = delete;

  // O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode 0666 before the file-creation mask.
  bool Create(const std::string& path);
  // Positioned write of all len bytes; false when fewer were written.
  bool WriteAt(const uint8_t* data, size_t len, uint64_t offset);
  void Close();
  // Closes and removes the file this target created.
  void Discard();

 private:
  int m_Fd = -1;
  std::string m_Path;
};
