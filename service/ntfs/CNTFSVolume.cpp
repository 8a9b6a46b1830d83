/*
 * Brings up an NTFS volume from a raw device and serves reads from it. The constructor opens the
 * device and takes the geometry from the boot sector, then checks the version in the volume
 * record, and last loads the $MFT record, whose $DATA attribute gives the record count. The
 * geometry must be set first, because the record parsing and the size checks depend on it. Byte
 * reads go through ReadData, and the path lookup walks folder indexes from the root record down.
 */
#include "CNTFSVolume.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "CFileRecord.h"
#include "NTFSIndex.h"
#include "RawDevice.h"
#include "WideText.h"

CNTFSVolume::CNTFSVolume(const std::string& bsdName, const std::u32string& rootDir) : m_RootDir(rootDir) {
  if (!OpenVolume(bsdName)) return;

  CFileRecord volumeRecord(this);
  volumeRecord.SetAttrMask(ntfs::kMaskVolumeCheck);
  if (!volumeRecord.ParseFileRecord(ntfs::kMFTRecordVolume)) return;
  volumeRecord.ParseAttrs();
  auto* info = static_cast<const CAttr_VolInfo*>(volumeRecord.GetFirstAttr(ntfs::kAttrVolumeInformation));
  if (!info) return;
  m_NTFSVersion = info->GetVersion();
  if (m_NTFSVersion < 0x300) return;
  // Set before the $MFT is loaded: if that load fails, the volume still counts as OK, with
  // m_MFTData null and a record count of 0.
  m_bVolumeOK = true;

  m_MFTRecord = std::make_unique<CFileRecord>(this);
  m_MFTRecord->SetAttrMask(ntfs::kMaskData);
  if (!m_MFTRecord->ParseFileRecord(ntfs::kMFTRecordMFT)) return;
  m_MFTRecord->ParseAttrs();
  m_MFTData = m_MFTRecord->GetFirstAttr(ntfs::kAttrData);
  // An $MFT larger than the volume is corrupt: records are then read from the MFT start.
  if (m_MFTData && m_MFTData->GetDataSize() > GetVolumeSize()) m_MFTData = nullptr;
  // m_MFTData points to an attribute owned by m_MFTRecord, so the record is kept only while that
  // pointer is in use.
  if (!m_MFTData) m_MFTRecord.reset();
}

CNTFSVolume::~CNTFSVolume() {
  m_MFTData = nullptr;
  m_MFTRecord.reset();
  CloseVolume();
}

void CNTFSVolume::CloseVolume() {
  if (m_hVolume >= 0) ::close(m_hVolume);
  m_hVolume = -1;
}

bool CNTFSVolume::OpenVolume(const std::string& bsdName) {
  if (m_hVolume >= 0) return false;
  auto path = ResolveDevicePath(bsdName);
  if (!path) return false;
  m_DevicePath = *path;
  m_hVolume = OpenDeviceByName(bsdName);
  if (m_hVolume < 0) return false;
  auto geometry = QueryDeviceGeometry(m_hVolume);

  std::vector<uint8_t> boot(4096, 0);
  int64_t got = ReadFullAt(m_hVolume, boot.data(), 512, 0);
  // A device with sectors larger than 512 bytes can refuse the short read, so 4096 bytes are
  // tried; the parser still gets only the first 512.
  if (got < 0) got = ReadFullAt(m_hVolume, boot.data(), 4096, 0) > 0 ? 512 : -1;
  auto parsed = got == 512 ? ntfs::ParseNTFSBootSector(boot.data(), 512) : std::nullopt;
  if (!geometry || geometry->size <= 0 || !parsed) {
    CloseVolume();
    return false;
  }
  m_BytesPerSector = parsed->bytesPerSector;
  m_ClusterSize = parsed->clusterSize;
  m_FileRecordSize = parsed->fileRecordSize;
  m_IndexBlockSize = parsed->indexBlockSize;
  m_MFTAddr = parsed->mftOffset;
  // The volume ends with the boot sector's sector count, or earlier when the device does.
  uint64_t volumeBytes = uint64_t(geometry->size);
  // Comparing by division keeps the product below from overflowing. The extra sector is the backup
  // boot sector, which follows the counted ones: 1000 sectors of 512 bytes give 1001 * 512 =
  // 512512 bytes, capped at the device size.
  if (parsed->totalSectors != 0 && parsed->totalSectors <= volumeBytes / m_BytesPerSector)
    volumeBytes = std::min(volumeBytes, (parsed->totalSectors + 1) * m_BytesPerSector);
  // Rounds down, so a partial cluster at the end is outside GetVolumeSize, which the next check
  // already uses.
  m_TotalClusters = volumeBytes / m_ClusterSize;
  if (m_MFTAddr >= GetVolumeSize()) {
    CloseVolume();
    return false;
  }
  return true;
}

uint64_t CNTFSVolume::GetRecordsCount() const { return m_MFTData ? m_MFTData->GetDataSize() / m_FileRecordSize : 0; }

std::unique_ptr<uint8_t[]> CNTFSVolume::ReadFileRecordNTFS(uint64_t index) const {
  if (m_hVolume < 0 || m_FileRecordSize == 0) return nullptr;
  uint64_t offset = 0;
  // A huge index must fail here rather than wrap round to a valid offset and return some other
  // record.
  if (__builtin_mul_overflow(index, uint64_t(m_FileRecordSize), &offset) ||
      __builtin_add_overflow(offset, m_MFTAddr, &offset))
    return nullptr;
  auto record = std::make_unique<uint8_t[]>(m_FileRecordSize);
  if (!ReadExact(offset, record.get(), m_FileRecordSize)) return nullptr;
  return record;
}

bool CNTFSVolume::ReadData(uint64_t offset, void* buffer, size_t length, size_t* read) const {
  *read = 0;
  if (m_hVolume < 0 || offset > uint64_t(INT64_MAX)) return false;
  int64_t got = ReadFullAt(m_hVolume, static_cast<uint8_t*>(buffer), length, int64_t(offset));
  // A short read still succeeds; callers must look at `read` or use ReadExact.
  if (got <= 0) return false;
  *read = size_t(got);
  return true;
}

bool CNTFSVolume::ReadExact(uint64_t offset, void* buffer, size_t length) const {
  if (length == 0) return true;
  size_t read = 0;
  return ReadData(offset, buffer, length, &read) && read == length;
}

ssize_t CNTFSVolume::ReadFileAlign(void* buffer, size_t size, uint32_t alignment, uint64_t offset) const {
  size_t read = 0;
  if (alignment == 0 || alignment == 512) return ReadData(offset, buffer, size, &read) ? ssize_t(read) : -1;
  // For offset 5000, size 100 and alignment 4096, start is 4096 and span grows from 1004 to 4096;
  // the copy then skips 904 bytes.
  uint64_t start = offset - offset % alignment;
  uint64_t span = offset - start + size;
  span = (span + alignment - 1) / alignment * alignment;
  if (span == 0) return -1;
  std::vector<uint8_t> aligned(span);
  if (!ReadData(start, aligned.data(), aligned.size(), &read)) return -1;
  size_t skip = size_t(offset - start);
  // After a short read only the bytes past the skipped part count: 950 read with 904 skipped
  // leaves 46, and 0 is returned if the read ended before `offset`.
  size_t count = read > skip ? std::min(read - skip, size) : 0;
  std::memcpy(buffer, aligned.data() + skip, count);
  return ssize_t(count);
}

int64_t CNTFSVolume::GetMFTIndexFromPathNTFS(const std::u32string& path) const {
  if (path.size() < m_RootDir.size() || path.compare(0, m_RootDir.size(), m_RootDir) != 0) return -1;
  std::u32string_view rest = std::u32string_view(path).substr(m_RootDir.size());
  // A root folder given without its trailing "/" leaves one in front of the first component.
  while (!rest.empty() && rest.front() == U'/') rest.remove_prefix(1);
  if (rest.size() > kPathComponentMax) return -1;
  if (rest.empty()) return int64_t(ntfs::kMFTRecordRoot);

  CFileRecord folder(this);
  folder.SetAttrMask(ntfs::kMaskIndex);
  if (!folder.ParseFileRecord(ntfs::kMFTRecordRoot) || !folder.ParseAttrs()) return -1;
  int64_t result = -1;
  std::u32string component;
  while (true) {
    size_t units = GetPathName(rest, component);
    // No further component ends the walk with the last folder reached, or -1 if there was none.
    if (units == 0) return result;
    CIndexEntry found;
    if (!folder.FindSubEntry(component, found) || !found.IsDirectoryEntry()) return -1;
    uint64_t reference = found.GetFileReference();
    // The same record object is parsed again for each level, so the next search runs in the folder
    // just found.
    if (!folder.ParseFileRecord(reference) || !folder.ParseAttrs()) return -1;
    result = int64_t(reference);
  }
}
