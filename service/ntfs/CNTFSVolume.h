#pragma once
// An NTFS volume on a raw device: boot-sector geometry, version check and the $MFT.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NTFSLayout.h"

class CFileRecord;
class CAttrBase;

class CNTFSVolume {
 public:
  // Opens "/dev/r" + BSD name through the device resolver; test IsVolumeOK afterwards.
  CNTFSVolume(const std::string& bsdName, const std::u32string& rootDir);
  virtual ~CNTFSVolume();
  CNTFSVolume(const CNTFSVolume&) = delete;
  CNTFSVolume& operator=(const CNTFSVolume&) = delete;

  virtual uint64_t GetVolumeOffset() const { return 0; }

  bool OpenVolume(const std::string& bsdName);
  bool IsVolumeOK() const { return m_bVolumeOK; }
  uint16_t GetVersion() const { return m_NTFSVersion; }
  uint64_t GetRecordsCount() const;
  uint64_t GetTotalClusters() const { return m_TotalClusters; }
  uint64_t GetVolumeSize() const { return m_TotalClusters * m_ClusterSize; }
  const CAttrBase* GetMFTData() const { return m_MFTData; }

  // Record `index` raw (not fixed up), read as if the MFT were contiguous from its start.
  std::unique_ptr<uint8_t[]> ReadFileRecordNTFS(uint64_t index) const;
  // One read at an absolute device offset; true when more than 0 bytes came back.
  bool ReadData(uint64_t offset, void* buffer, size_t length, size_t* read) const;
  // Reads exactly `length` bytes at an absolute device offset.
  bool ReadExact(uint64_t offset, void* buffer, size_t length) const;
  // Reads at `offset` through the smallest span aligned to `alignment`; bytes copied or -1.
  ssize_t ReadFileAlign(void* buffer, size_t size, uint32_t alignment, uint64_t offset) const;

  // MFT index of the folder at `path` (under the root folder): 5 for the root, -1 otherwise.
  int64_t GetMFTIndexFromPathNTFS(const std::u32string& path) const;

  std::string m_DevicePath;
  std::u32string m_RootDir;
  uint16_t m_BytesPerSector = 0;
  uint32_t m_ClusterSize = 0;
  uint32_t m_FileRecordSize = 0;
  uint32_t m_IndexBlockSize = 0;
  uint64_t m_MFTAddr = 0;

 private:
  void CloseVolume();

  int m_hVolume = -1;
  bool m_bVolumeOK = false;
  uint16_t m_NTFSVersion = 0;
  uint64_t m_TotalClusters = 0;
  std::unique_ptr<CFileRecord> m_MFTRecord;
  const CAttrBase* m_MFTData = nullptr;
};
