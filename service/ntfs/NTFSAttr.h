#pragma once
// Attribute objects of a parsed MFT record. They point into the record's buffer and live
// until the record is parsed again. Every header was checked against the record before
// an object is built (CAttrBase::IsHeaderValid).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "CSList.h"
#include "NTFSDataRun.h"
#include "NTFSLayout.h"

class CNTFSVolume;
class CFileRecord;

class CAttrBase {
 public:
  CAttrBase(const uint8_t* header, uint32_t length, const CFileRecord* record);
  virtual ~CAttrBase() = default;
  CAttrBase(const CAttrBase&) = delete;
  CAttrBase& operator=(const CAttrBase&) = delete;

  // Checks the common header and its resident or non-resident part against `available`
  // bytes: total length, name, value or run-list offsets.
  static bool IsHeaderValid(const uint8_t* header, size_t available);

  virtual uint64_t GetDataSize(uint64_t* allocated = nullptr) const = 0;
  // Reads up to `length` bytes of the attribute's data at `offset` (fewer at the end of data).
  virtual bool ReadData(uint64_t offset, void* buffer, size_t length, size_t* read) const = 0;
  virtual bool IsRunListValid() const = 0;
  // True when the attribute maps every byte of its data (a stream split over several records
  // whose pieces could not all be joined does not).
  virtual bool MapsWholeData() const { return true; }

  uint32_t GetAttrType() const { return ntfs::LE32(m_AttrHeader); }
  bool IsNonResident() const { return m_AttrHeader[8] != 0; }
  bool IsNamed() const { return m_AttrHeader[9] != 0; }
  // The attribute's name as UTF-16 units (empty when unnamed).
  std::u16string GetAttrName() const;
  // The name decoded into `buffer` (zero-terminated); its length, 0 when unnamed, minus the
  // length when it does not fit.
  int GetAttrName(char32_t* buffer, int capacity) const;

 protected:
  const uint8_t* m_AttrHeader;
  uint32_t m_AttrLength;
  uint16_t m_BytesPerSector;
  uint32_t m_ClusterSize;
  uint32_t m_IndexBlockSize;
  const CNTFSVolume* m_Volume;
  uint64_t m_VolumeOffset;
};

class CAttrResident : public CAttrBase {
 public:
  CAttrResident(const uint8_t* header, uint32_t length, const CFileRecord* record);
  uint64_t GetDataSize(uint64_t* allocated = nullptr) const override;
  bool ReadData(uint64_t offset, void* buffer, size_t length, size_t* read) const override;
  bool IsRunListValid() const override { return true; }
  const uint8_t* GetValue() const { return m_AttrBody; }
  uint32_t GetValueLength() const { return m_AttrBodySize; }

 protected:
  const uint8_t* m_AttrBody;
  uint32_t m_AttrBodySize;
};

class CAttrNonResident : public CAttrBase {
 public:
  CAttrNonResident(const uint8_t* header, uint32_t length, const CFileRecord* record);
  uint64_t GetDataSize(uint64_t* allocated = nullptr) const override;
  bool ReadData(uint64_t offset, void* buffer, size_t length, size_t* read) const override;
  bool IsRunListValid() const override { return m_bDataRunOK; }
  bool MapsWholeData() const override;

  // Valid while the record is not parsed again.
  std::span<const tagDataRun_Entry> GetDataRuns() const { return {m_Runs->data() + m_RunFirst, m_RunCount}; }
  // First virtual cluster this attribute maps, and the one after the last it maps (joined
  // pieces included).
  uint64_t FirstVCN() const { return ntfs::LE64(m_AttrHeader + 0x10); }
  uint64_t EndVCN() const { return m_EndVCN; }
  // Appends the runs of the piece that continues this one (its first cluster is EndVCN()).
  bool AppendPiece(const CAttrNonResident& next);
  // Reads `count` clusters at cluster number `lcn` (-1 gives zeros); all must come back.
  bool ReadClusters(void* buffer, uint64_t count, int64_t lcn) const;
  // Reads `count` clusters from virtual cluster `vcn` through the runs.
  bool ReadVirtualClusters(uint64_t vcn, uint64_t count, void* buffer, size_t bufferLength, size_t* read) const;

 protected:
  bool ParseDataRun();
  // Copies `length` bytes at byte `offset` of the data through the runs; all must come back.
  bool ReadVirtualBytes(uint64_t offset, uint8_t* buffer, size_t length) const;

  // The runs are kept by the record, in its one list for all its attributes: a walk of the MFT
  // then does not allocate a list per attribute.
  std::vector<tagDataRun_Entry>* m_Runs;
  size_t m_RunFirst = 0;
  size_t m_RunCount = 0;
  bool m_bDataRunOK = false;
  uint64_t m_EndVCN = 0;
};

class CAttr_StdInfo : public CAttrResident {
 public:
  using CAttrResident::CAttrResident;
  static constexpr uint32_t kMinValue = 0x24;
  bool IsValueValid() const { return m_AttrBodySize >= kMinValue; }
  uint64_t GetAlterTime() const { return ntfs::LE64(m_AttrBody + 0x08); }
  uint32_t GetFileAttributes() const { return ntfs::LE32(m_AttrBody + 0x20); }
  bool IsCompressed() const { return GetFileAttributes() & 0x0800; }
  bool IsEncrypted() const { return GetFileAttributes() & 0x4000; }
};

class CAttr_VolInfo : public CAttrResident {
 public:
  using CAttrResident::CAttrResident;
  bool IsValueValid() const { return m_AttrBodySize >= 0x0A; }
  uint16_t GetVersion() const { return uint16_t(m_AttrBody[0x08] << 8 | m_AttrBody[0x09]); }
};

class CAttr_VolName : public CAttrResident {
 public:
  CAttr_VolName(const uint8_t* header, uint32_t length, const CFileRecord* record);
  const std::u32string& GetName() const { return m_VolName; }

 private:
  std::u32string m_VolName;
};

// A $FILE_NAME value: parent, flags, namespace and name.
class CFileName {
 public:
  explicit CFileName(const uint8_t* value = nullptr);
  virtual ~CFileName() = default;

  static constexpr size_t kNameOffset = 0x42;
  // A $FILE_NAME value of `size` bytes holds its header and its whole name.
  static bool IsValueValid(const uint8_t* value, size_t size);

  uint64_t GetParentRef() const {
    return m_FileName ? ntfs::LE64(m_FileName) & ntfs::kReferenceMask : ntfs::kNoReference;
  }
  uint32_t GetFlags() const { return m_FileName ? ntfs::LE32(m_FileName + 0x38) : 0; }
  bool IsDirectoryEntry() const { return GetFlags() & 0x10000000; }
  int GetNameLength() const { return m_FileName ? m_FileName[0x40] : 0; }
  uint8_t GetNameSpace() const { return m_FileName ? m_FileName[0x41] : 0; }
  bool IsWin32Name() const { return m_FileName && GetNameLength() > 0 && GetNameSpace() != 2; }
  std::u16string GetName() const;
  // The name's GetNameLength() little-endian UTF-16 units (checked by IsValueValid), or null.
  const uint8_t* GetNameUnits() const { return m_FileName ? m_FileName + kNameOffset : nullptr; }
  // Copies the name's UTF-16 units and a zero unit; the length, or minus it when too small.
  int GetFileName(char16_t* buffer, int capacity) const;
  // Orders `text` against this name, ASCII letters compared without case; a text longer than
  // 256 characters is never equal.
  int Compare(const std::u32string& text) const;

 protected:
  void CopyFileName(const CFileName& source, const uint8_t* value);

  const uint8_t* m_FileName;
  bool m_IsCopy = false;
};

class CAttr_FileName : public CAttrResident, public CFileName {
 public:
  CAttr_FileName(const uint8_t* header, uint32_t length, const CFileRecord* record);
};

template <class TBase>
class CAttr_Data : public TBase {
 public:
  using TBase::TBase;
};

// Attribute-list entries are not followed: extension records are never read.
template <class TBase>
class CAttr_AttrList : public TBase {
 public:
  using TBase::TBase;
};

template <class TBase>
class CAttr_Bitmap : public TBase {
 public:
  using TBase::TBase;
};
