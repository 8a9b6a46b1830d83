#pragma once
// A small HFS+ volume built from the on-disk layout: a catalog with one folder thread, a journal
// with one live transaction and an older block list in its expired part.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "HFSPlusLayout.h"

namespace hfs_image {

constexpr uint32_t kBlock = 4096;
constexpr uint32_t kNode = 4096;
constexpr uint32_t kCatalogStart = 4;  // blocks 4..7: nodes 0..3
constexpr uint64_t kJournalAt = 8 * kBlock;
constexpr uint32_t kJournalSize = 65536;
constexpr uint32_t kJhdr = 512;
constexpr uint32_t kBlhdr = 4096;
constexpr uint32_t kFolderDocs = 16;
// 2001-01-01 20:30:00 UTC in seconds since 1904.
constexpr uint32_t kCreated = 3061225800u;

inline void PutBe(std::vector<uint8_t>& b, size_t at, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
}
inline void PutLe(std::vector<uint8_t>& b, size_t at, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A B-tree node of `kind` holding `records` in order, with its offset table.
inline std::vector<uint8_t> Node(uint8_t kind, const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> node(kNode);
  node[8] = kind;
  PutBe(node, 0x0A, records.size(), 2);
  size_t at = 14;
  for (size_t i = 0; i < records.size(); ++i) {
    std::copy(records[i].begin(), records[i].end(), node.begin() + at);
    PutBe(node, kNode - 2 * (i + 1), at, 2);
    at += records[i].size();
  }
  PutBe(node, kNode - 2 * (records.size() + 1), at, 2);  // free space
  return node;
}

inline std::vector<uint8_t> Key(uint32_t parent, const std::u16string& name) {
  // The length is read once: g++ cannot tell that allocating the key leaves the name alone.
  const size_t units = name.size();
  std::vector<uint8_t> key(8 + 2 * units);
  PutBe(key, 0, 6 + 2 * units, 2);
  PutBe(key, 2, parent, 4);
  PutBe(key, 6, units, 2);
  for (size_t i = 0; i < units; ++i) PutBe(key, 8 + 2 * i, name[i], 2);
  return key;
}

inline std::vector<uint8_t> FileRecord(uint32_t parent, const std::u16string& name, uint32_t id, uint32_t created,
                                       uint64_t size) {
  std::vector<uint8_t> rec = Key(parent, name);
  const size_t at = rec.size();
  rec.resize(at + 248);
  PutBe(rec, at, 0x0002, 2);
  PutBe(rec, at + 0x08, id, 4);
  PutBe(rec, at + 0x0C, created, 4);
  PutBe(rec, at + 0x58, size, 8);
  PutBe(rec, at + 0x58 + 0x10, 20, 4);  // first extent
  PutBe(rec, at + 0x58 + 0x14, 1, 4);
  return rec;
}

inline std::vector<uint8_t> FolderThread(uint32_t folder, uint32_t parent, const std::u16string& name) {
  std::vector<uint8_t> rec = Key(folder, u"");
  const size_t at = rec.size();
  rec.resize(at + 10 + 2 * name.size());
  PutBe(rec, at, 0x0003, 2);
  PutBe(rec, at + 4, parent, 4);
  PutBe(rec, at + 8, name.size(), 2);
  for (size_t i = 0; i < name.size(); ++i) PutBe(rec, at + 10 + 2 * i, name[i], 2);
  return rec;
}

// A block list carrying one catalog node, checksummed.
inline std::vector<uint8_t> BlockList(uint32_t catalogNode, const std::vector<uint8_t>& node, uint16_t maxBlocks) {
  std::vector<uint8_t> list(kBlhdr + node.size());
  PutLe(list, 0, maxBlocks, 2);
  PutLe(list, 2, 2, 2);
  PutLe(list, 4, list.size(), 4);
  PutLe(list, 16 + 0, (uint64_t{kCatalogStart} * kBlock + uint64_t{catalogNode} * kNode) / 512, 8);
  PutLe(list, 16 + 8, node.size(), 4);
  PutLe(list, 8, JournalChecksum(list, 32, 8), 4);
  std::copy(node.begin(), node.end(), list.begin() + kBlhdr);
  return list;
}

struct Volume {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kJournalAt + kJournalSize);
  uint64_t liveAt = kJhdr;
  uint64_t end = 0;

  Volume() {
    auto& b = bytes;
    const size_t vh = 1024;
    PutBe(b, vh + 0x00, 0x482B, 2);
    PutBe(b, vh + 0x04, 0x2000, 4);
    PutBe(b, vh + 0x0C, 1, 4);  // journal info block
    PutBe(b, vh + 0x20, 5, 4);
    PutBe(b, vh + 0x28, kBlock, 4);
    const auto fork = [&](size_t at, uint32_t start, uint32_t count) {
      PutBe(b, vh + at, uint64_t{count} * kBlock, 8);
      PutBe(b, vh + at + 0x0C, count, 4);
      PutBe(b, vh + at + 0x10, start, 4);
      PutBe(b, vh + at + 0x14, count, 4);
    };
    fork(0x70, 2, 1);               // allocation file
    fork(0xC0, 3, 1);               // extents file
    fork(0x110, kCatalogStart, 4);  // catalog file
    PutBe(b, kBlock + 0x00, 1, 4);  // journal in this volume
    PutBe(b, kBlock + 0x24, kJournalAt, 8);
    PutBe(b, kBlock + 0x2C, kJournalSize, 8);

    std::vector<uint8_t> header = Node(1, {});
    PutBe(header, 0x0E + 0x02, 1, 4);  // root: node 1
    PutBe(header, 0x0E + 0x12, kNode, 2);
    PutBe(header, 0x0E + 0x14, 516, 2);
    std::copy(header.begin(), header.end(), b.begin() + kCatalogStart * kBlock);
    std::copy(header.begin(), header.end(), b.begin() + 3 * kBlock);  // extents tree header
    const std::vector<uint8_t> root = Node(0xFF, {FolderThread(kFolderDocs, 2, u"Docs")});
    std::copy(root.begin(), root.end(), b.begin() + (kCatalogStart + 1) * kBlock);

    // The live transaction: one catalog leaf.
    const std::vector<uint8_t> live = BlockList(
        2,
        Node(0xFF, {FileRecord(2, u".DS_Store", 30, kCreated, 10), FileRecord(kFolderDocs, u"a.txt", 20, kCreated, 100),
                    FileRecord(kFolderDocs, u"undated.bin", 31, 0, 10),
                    FileRecord(kFolderDocs, u"empty.bin", 32, kCreated, 0)}),
        1);
    Lay(liveAt, live);
    end = liveAt + live.size();
    // An older list in the expired part, 1024 bytes after the end; it names a.txt again.
    Lay(end + 1024, BlockList(3,
                              Node(0xFF, {FileRecord(2, u"old.jpg", 21, kCreated, 5000),
                                          FileRecord(kFolderDocs, u"a.txt", 20, kCreated, 100)}),
                              0x17FF));
    WriteJournalHeader();
  }
  void Lay(uint64_t at, const std::vector<uint8_t>& data) {
    std::copy(data.begin(), data.end(), bytes.begin() + kJournalAt + at);
  }
  void WriteJournalHeader() {
    auto& b = bytes;
    const size_t j = kJournalAt;
    PutLe(b, j + 0x00, 0x4A4E4C78, 4);
    PutLe(b, j + 0x04, 0x12345678, 4);
    PutLe(b, j + 0x08, liveAt, 8);
    PutLe(b, j + 0x10, end, 8);
    PutLe(b, j + 0x18, kJournalSize, 8);
    PutLe(b, j + 0x20, kBlhdr, 4);
    PutLe(b, j + 0x28, kJhdr, 4);
    std::vector<uint8_t> head(b.begin() + j, b.begin() + j + 44);
    PutLe(b, j + 0x24, JournalChecksum(head, 44, 0x24), 4);
  }
};

}  // namespace hfs_image
