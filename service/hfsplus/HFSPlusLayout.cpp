/*
 * Fills the HFS+ structures from raw bytes at fixed offsets and computes the journal checksum.
 * Every Parse goes through the bounded readers, so a short buffer leaves zeros in the fields it
 * does not cover and raises no error. A caller that must tell a missing field from a stored zero
 * has to check the buffer's length first.
 */
#include "HFSPlusLayout.h"

HFSPlusForkData HFSPlusForkData::Parse(std::span<const uint8_t> b, size_t at) {
  HFSPlusForkData fork;
  fork.logicalSize = Be64(b, at);
  fork.clumpSize = Be32(b, at + 0x08);
  fork.totalBlocks = Be32(b, at + 0x0C);
  for (size_t i = 0; i < 8; ++i) {
    fork.extents[i].startBlock = Be32(b, at + 0x10 + 8 * i);
    fork.extents[i].blockCount = Be32(b, at + 0x14 + 8 * i);
  }
  return fork;
}

size_t HFSPlusForkData::ExtentCount() const {
  size_t count = 0;
  while (count < 8 && extents[count].startBlock != 0) ++count;
  return count;
}

HFSPlusVolumeHeader HFSPlusVolumeHeader::Parse(std::span<const uint8_t> b) {
  HFSPlusVolumeHeader header;
  header.signature = Be16(b, 0x00);
  header.attributes = Be32(b, 0x04);
  header.journalInfoBlock = Be32(b, 0x0C);
  header.fileCount = Be32(b, 0x20);
  header.blockSize = Be32(b, 0x28);
  // The forks lie 0x50 bytes apart and the last ends at 0x200, so the buffer needs 512 bytes
  // counted from the header itself.
  header.allocationFile = HFSPlusForkData::Parse(b, 0x70);
  header.extentsFile = HFSPlusForkData::Parse(b, 0xC0);
  header.catalogFile = HFSPlusForkData::Parse(b, 0x110);
  header.attributesFile = HFSPlusForkData::Parse(b, 0x160);
  header.startupFile = HFSPlusForkData::Parse(b, 0x1B0);
  return header;
}

BTHeaderRec BTHeaderRec::Parse(std::span<const uint8_t> node) {
  BTHeaderRec header;
  // 0x0E skips the node descriptor; the second number is the offset inside the header record.
  header.rootNode = Be32(node, 0x0E + 0x02);
  header.nodeSize = Be16(node, 0x0E + 0x12);
  header.maxKeyLength = Be16(node, 0x0E + 0x14);
  return header;
}

JournalInfoBlock JournalInfoBlock::Parse(std::span<const uint8_t> b) {
  return {Be32(b, 0x00), Be64(b, 0x24), Be64(b, 0x2C)};
}

JournalHeader JournalHeader::Parse(std::span<const uint8_t> b) {
  JournalHeader header;
  header.magic = Le32(b, 0x00);
  header.endian = Le32(b, 0x04);
  header.start = Le64(b, 0x08);
  header.end = Le64(b, 0x10);
  header.size = Le64(b, 0x18);
  header.blhdrSize = Le32(b, 0x20);
  header.checksum = Le32(b, 0x24);
  header.jhdrSize = Le32(b, 0x28);
  return header;
}

BlockListHeader BlockListHeader::Parse(std::span<const uint8_t> b) {
  return {Le16(b, 0x00), Le16(b, 0x02), Le32(b, 0x04), Le32(b, 0x08)};
}

uint32_t JournalChecksum(std::span<const uint8_t> b, size_t length, size_t checksumAt) {
  uint32_t c = 0;
  for (size_t i = 0; i < length && i < b.size(); ++i) {
    // The checksum field lies within the summed bytes, so it must not influence its own value.
    const uint8_t byte = i >= checksumAt && i < checksumAt + 4 ? 0 : b[i];
    // Unsigned wraparound is part of the sum. Bytes 01 02 give 0x1, then 0x100 ^ 0x3 = 0x103,
    // returned inverted as 0xFFFFFEFC.
    c = (c << 8) ^ (c + byte);
  }
  return ~c;
}
