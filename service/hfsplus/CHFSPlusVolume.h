#pragma once
// HFS+ and HFSX volumes read through their journal: the volume header, the catalog and extents
// B-tree headers, the allocation bitmap and the whole journal; catalog leaf nodes found among the
// live transactions and in the expired part of the journal buffer are searched for file
// records, which go to the callback. Folder paths come from the catalog's thread records.
//
// Everything read is hostile: sizes are checked before allocation, record offsets against their
// node, and every walk (block lists, B-tree descent, parent folders) is bounded.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "HFSPlusLayout.h"

class IScanJournalCallback {
 public:
  virtual ~IScanJournalCallback() = default;
  virtual bool IsStop() = 0;
  virtual bool IsPause() = 0;
  virtual void ScanCompleteBytes(uint64_t bytes) = 0;
  virtual void Find(uint32_t fileID, const std::u32string& folderPath, const std::u32string& name,
                    const std::u32string& time, uint64_t size, const HFSPlusForkData& dataFork) = 0;
  virtual void Abort() = 0;
  virtual void SetTotalBytes(uint64_t bytes) = 0;
};

// A byte buffer with its size; reads past it give nothing.
class CHFSBitmapData {
 public:
  void SetBufferSize(size_t bytes) { m_Buffer.assign(bytes, 0xFF); }
  const uint8_t* GetOffsetBuffer(size_t offset, size_t length) const {
    return length > m_Buffer.size() || offset > m_Buffer.size() - length ? nullptr : m_Buffer.data() + offset;
  }
  uint8_t* GetOffsetBuffer(size_t offset, size_t length) {
    return length > m_Buffer.size() || offset > m_Buffer.size() - length ? nullptr : m_Buffer.data() + offset;
  }
  size_t GetTotalBytes() const { return m_Buffer.size(); }

 private:
  std::vector<uint8_t> m_Buffer;
};

class CHFSPlusVolume {
 public:
  // Block ranges of GetBlockRange.
  enum : int {
    kRangeNone = 0,
    kRangeAlloc = 1,
    kRangeExtents = 2,
    kRangeCatalog = 4,
    kRangeAttributes = 5,
    kRangeStartup = 6,
    kRangeVolumeHeader = 7
  };
  // The whole journal is held in memory: no larger journal is loaded.
  static constexpr uint64_t kMaxJournalBytes = 1ull << 30;
  static constexpr size_t kMaxPathDepth = 512;
  static constexpr int kMaxTreeDepth = 16;

  CHFSPlusVolume() = default;
  virtual ~CHFSPlusVolume();
  CHFSPlusVolume(const CHFSPlusVolume&) = delete;
  CHFSPlusVolume& operator=(const CHFSPlusVolume&) = delete;

  bool OpenVolume(const std::string& bsdName);
  bool ParseVolumeHeader();
  bool ParseHeaderNode();
  bool ParseExtentNode();
  bool InitAllocBitmap();
  bool ReadJournalInfo();
  bool ReadJournal();
  uint64_t GetJournalTotalBytes() const;
  void ReplayJournal(IScanJournalCallback& callback);
  void ScanExpiredJournal(IScanJournalCallback& callback);
  void CloseJournal();
  void CloseVolume();

  int GetBlockRange(uint64_t address) const;
  std::u32string GetPathFilename(uint32_t folderID) const;
  // The parent folder and name of a folder, from its thread record.
  bool GetParentCNID(uint32_t folderID, uint32_t& parentID, std::u32string& name) const;
  bool GetParentCNIDFromChildNode(uint32_t node, uint32_t folderID, uint32_t& parentID, std::u32string& name,
                                  int depth = 0) const;
  // Byte address of a catalog node through the catalog's extents; nullopt beyond them.
  std::optional<uint64_t> GetOffsetFromNodeIndex(uint32_t node) const;
  static std::u32string GetName(std::span<const uint8_t> bytes, size_t at, uint16_t length);
  static std::u32string GetTimeFormat(uint32_t hfsDate);
  static bool IsSystemFolderFile(const std::u32string& path, const std::u32string& name);

  // Catalog leaf nodes of one block list / one node; public for the scanner's tests.
  void ParseJournalBlockList(std::span<const uint8_t> list, uint32_t bytesUsed, uint32_t headerSize,
                             IScanJournalCallback& callback);
  void ParseJournalCatalogBlock(std::span<const uint8_t> node, IScanJournalCallback& callback);

  int m_VolumeKind = 0;  // 1 HFS+, 3 HFSX
  int m_fd = -1;
  std::vector<uint8_t> m_Journal;
  std::string m_DevicePath;
  std::u32string m_RootName;
  HFSPlusVolumeHeader m_VolumeHeader;
  BTHeaderRec m_CatalogHeader;
  BTHeaderRec m_ExtentsHeader;
  CHFSBitmapData m_AllocBitmap;
  JournalInfoBlock m_JournalInfo;
  bool m_HasJournalInfo = false;
  std::set<uint32_t> m_Reported;

 private:
  std::optional<std::vector<uint8_t>> ReadAt(uint64_t offset, size_t length) const;
  std::optional<std::vector<uint8_t>> ReadNode(uint32_t node) const;
  JournalHeader Header() const;
  // `length` journal bytes from `offset` on, continuing after the journal header at the end of
  // the buffer; false when they cannot be had.
  bool CopyCircular(uint64_t offset, uint64_t length, std::vector<uint8_t>& out, bool& wrapped) const;
  void ReadJournalFileRecord(std::span<const uint8_t> node, size_t at, IScanJournalCallback& callback);
};
