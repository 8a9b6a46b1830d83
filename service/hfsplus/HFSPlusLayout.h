/*
 * Supplies the byte-order readers and the structures built on them. Wider reads are made of
 * narrower ones after a check of their whole width, so a value cut off by the end of the span
 * comes back as 0 and not half read. The volume structures use the Be readers, the journal header
 * and block lists the Le ones; the journal info block belongs to the volume and is big-endian too.
 */
#pragma once
// HFS+ on-disk numbers (big-endian) and the journal's own (written little-endian here), read
// from bounded spans.

#include <cstddef>
#include <cstdint>
#include <span>

inline uint16_t Be16(std::span<const uint8_t> b, size_t at) {
  // Bytes 12 34 give 0x1234 here and 0x3412 in Le16.
  return at + 2 <= b.size() ? static_cast<uint16_t>(b[at] << 8 | b[at + 1]) : 0;
}
inline uint32_t Be32(std::span<const uint8_t> b, size_t at) {
  // The high half is widened before the shift; shifted as a promoted 16-bit value it could
  // overflow a signed int.
  return at + 4 <= b.size() ? uint32_t{Be16(b, at)} << 16 | Be16(b, at + 2) : 0;
}
inline uint64_t Be64(std::span<const uint8_t> b, size_t at) {
  return at + 8 <= b.size() ? uint64_t{Be32(b, at)} << 32 | Be32(b, at + 4) : 0;
}
inline uint16_t Le16(std::span<const uint8_t> b, size_t at) {
  return at + 2 <= b.size() ? static_cast<uint16_t>(b[at] | b[at + 1] << 8) : 0;
}
inline uint32_t Le32(std::span<const uint8_t> b, size_t at) {
  return at + 4 <= b.size() ? uint32_t{Le16(b, at)} | uint32_t{Le16(b, at + 2)} << 16 : 0;
}
inline uint64_t Le64(std::span<const uint8_t> b, size_t at) {
  return at + 8 <= b.size() ? uint64_t{Le32(b, at)} | uint64_t{Le32(b, at + 4)} << 32 : 0;
}

struct HFSPlusExtent {
  uint32_t startBlock = 0;
  uint32_t blockCount = 0;
};

// Holds only the first eight extents of a fork; a more fragmented one continues in the extents
// overflow file, so their blocks can add up to less than totalBlocks.
struct HFSPlusForkData {
  uint64_t logicalSize = 0;
  uint32_t clumpSize = 0;
  uint32_t totalBlocks = 0;
  HFSPlusExtent extents[8];
  // From 80 bytes at `at`; an extent with start block 0 ends the list.
  static HFSPlusForkData Parse(std::span<const uint8_t> b, size_t at);
  size_t ExtentCount() const;
};

struct HFSPlusVolumeHeader {
  uint16_t signature = 0;
  uint32_t attributes = 0;
  // An allocation block number, not a byte address: multiply it by blockSize.
  uint32_t journalInfoBlock = 0;
  uint32_t fileCount = 0;
  uint32_t blockSize = 0;
  HFSPlusForkData allocationFile, extentsFile, catalogFile, attributesFile, startupFile;
  static HFSPlusVolumeHeader Parse(std::span<const uint8_t> b);
};

struct BTHeaderRec {
  uint32_t rootNode = 0;
  uint16_t nodeSize = 0;
  uint16_t maxKeyLength = 0;
  // The header record at 0x0E of a header node.
  static BTHeaderRec Parse(std::span<const uint8_t> node);
};

struct JournalInfoBlock {
  uint32_t flags = 0;
  // Offset and size are in bytes, unlike the block numbers of the volume header.
  uint64_t offset = 0;
  uint64_t size = 0;
  static JournalInfoBlock Parse(std::span<const uint8_t> b);
};

struct JournalHeader {
  static constexpr uint32_t kMagic = 0x4A4E4C78;
  // Read in the wrong byte order this field would give 0x78563412, which shows whether the
  // little-endian readers fit the journal.
  static constexpr uint32_t kEndian = 0x12345678;
  static constexpr size_t kBytes = 44;
  uint32_t magic = 0;
  uint32_t endian = 0;
  // Start and end are byte positions in a circular buffer, so end can be smaller than start once
  // the live part has wrapped.
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t size = 0;
  uint32_t blhdrSize = 0;
  uint32_t checksum = 0;
  uint32_t jhdrSize = 0;
  static JournalHeader Parse(std::span<const uint8_t> b);
};

struct BlockListHeader {
  // Covers the 16 bytes of header fields and one 16-byte entry, not the whole list.
  static constexpr size_t kChecksummedBytes = 32;
  static constexpr size_t kEntryBytes = 16;
  // All bits set marks a killed block and is no position on the volume; test for it before
  // computing an address.
  static constexpr uint64_t kKilledBlock = ~uint64_t{0};
  uint16_t maxBlocks = 0;
  uint16_t numBlocks = 0;
  uint32_t bytesUsed = 0;
  uint32_t checksum = 0;
  static BlockListHeader Parse(std::span<const uint8_t> b);
  // The index counts 16-byte steps from the start of the span: index 2 reads its number at byte 32
  // and its size at byte 40.
  static uint64_t BlockNumber(std::span<const uint8_t> b, size_t index) { return Le64(b, 16 * index); }
  static uint32_t BlockSize(std::span<const uint8_t> b, size_t index) { return Le32(b, 16 * index + 8); }
};

// The journal's checksum over `length` bytes with the 4-byte field at `checksumAt` read as 0.
uint32_t JournalChecksum(std::span<const uint8_t> b, size_t length, size_t checksumAt);
