/*
 * Opens an HFS+ or HFSX volume from a raw device and finds files by their records in the volume's
 * journal. Opening reads the volume header, then the header nodes of the catalog and extents
 * trees, and later steps rely on the sizes and extents these leave in the members. ReadJournalInfo
 * has to succeed before ReadJournal, which loads the whole journal into m_Journal for both scans.
 * ReplayJournal walks the live block lists and ScanExpiredJournal the area outside them, and both
 * pass catalog leaf nodes down to ReadJournalFileRecord. That method takes the file from the
 * journal, but its folder path from the catalog on the device, and hands both to the callback.
 * m_Reported keeps a file ID from being reported twice, and only ReplayJournal clears it.
 */
#include "CHFSPlusVolume.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "RawDevice.h"
#include "ServiceLog.h"

namespace {

constexpr uint64_t kVolumeHeaderAt = 1024;
constexpr size_t kVolumeHeaderBytes = 512;
constexpr size_t kHeaderNodeBytes = 8192;
constexpr size_t kJournalInfoBytes = 4096;
constexpr uint32_t kJournaledAttribute = 0x2000;
// ScanExpiredJournal takes a position for a block list header only when its maxBlocks has this
// value, a cheap test made before the checksum.
constexpr uint16_t kExpiredListMaxBlocks = 0x17FF;
constexpr size_t kExpiredStep = 512;
// Node kinds, read from byte 8 of a node's 14-byte descriptor. Leaf nodes hold the file and thread
// records, index nodes only keys and child node numbers.
constexpr uint8_t kLeafNode = 0xFF, kIndexNode = 0x00, kHeaderNode = 0x01, kMapNode = 0x02;
constexpr uint16_t kFileRecord = 0x0002, kFolderThread = 0x0003;
constexpr uint32_t kRootFolderID = 2;

// The size test comes first, so the checksum is not computed over bytes the span does not have.
bool ChecksumMatches(std::span<const uint8_t> bytes, size_t length, size_t checksumAt) {
  return bytes.size() >= length && Le32(bytes, checksumAt) == JournalChecksum(bytes, length, checksumAt);
}

// Record offsets of a B-tree node, each checked against the node and its offset table.
std::vector<size_t> RecordOffsets(std::span<const uint8_t> node) {
  std::vector<size_t> offsets;
  const size_t count = Be16(node, 0x0A);
  // 14 bytes are the node descriptor; two bytes of offset per record have to fit in what follows
  // it, or the count is damage and no record is returned.
  if (node.size() < 14 || count * 2 > node.size() - 14) return offsets;
  const size_t table = node.size() - 2 * count;
  // The offsets are stored backwards from the node's end. In a 4096-byte node with 3 records they
  // stand at 4094, 4092 and 4090, so a record has to start below 4090. The first bad offset ends
  // the list, and the records before it are kept.
  for (size_t i = 1; i <= count; ++i) {
    const size_t at = Be16(node, node.size() - 2 * i);
    if (at < 14 || at >= table) break;
    offsets.push_back(at);
  }
  return offsets;
}

// Days from 1904-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t days, int& year, unsigned& month, unsigned& day) {
  days += 719468 - 24107;  // 1970-03-01 epoch shifted to 1904-01-01
  // Years are counted from 1 March, which puts the leap day last, in eras of 400 years or 146097
  // days. Day 0 becomes 695361: era 4, day 110973 of the era, year 303 and day 306 of that year,
  // which gives month 10 counted from March, and so 1904-01-01.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so they add one.
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

std::u32string Ascii(const char* text) { return std::u32string(text, text + std::char_traits<char>::length(text)); }

}  // namespace

CHFSPlusVolume::~CHFSPlusVolume() { CloseVolume(); }

// Reads all of the requested bytes or returns nothing, so callers need no check for a short read.
// An m_DeviceBytes of 0 means the size is unknown, and then only the read itself can fail.
std::optional<std::vector<uint8_t>> CHFSPlusVolume::ReadAt(uint64_t offset, size_t length) const {
  if (m_fd < 0 || offset > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  // Compares by subtraction because offset + length could overflow.
  if (m_DeviceBytes != 0 && (offset > m_DeviceBytes || length > m_DeviceBytes - offset)) return std::nullopt;
  std::vector<uint8_t> bytes(length);
  if (ReadFullAt(m_fd, bytes.data(), length, static_cast<int64_t>(offset)) != static_cast<int64_t>(length)) {
    return std::nullopt;
  }
  return bytes;
}

// Refuses to run while a volume is open. Once the device is open, a failure in a later step leaves
// the descriptor to CloseVolume or the destructor. The result is that of ParseExtentNode; an
// unusable catalog node size makes that fail as well, since it reads with this size.
bool CHFSPlusVolume::OpenVolume(const std::string& bsdName) {
  if (m_fd >= 0) return false;
  const std::optional<std::string> path = ResolveDevicePath(bsdName);
  if (path) m_fd = OpenDeviceByName(bsdName);
  if (m_fd < 0) {
    ServiceLog("【CHFSPlusVolume::OpenVolume】open失败 ");
    return false;
  }
  // The path is set here: without one the device was not opened and the method has already
  // returned.
  m_DevicePath = *path;
  if (const std::optional<DeviceGeometry> geometry = QueryDeviceGeometry(m_fd); geometry && geometry->size > 0)
    m_DeviceBytes = static_cast<uint64_t>(geometry->size);
  // Without a header of HFS+ or HFSX nothing else on the device can be trusted to be one.
  if (!ParseVolumeHeader()) {
    ServiceLog("【CHFSPlusVolume::OpenVolume】ParseVolumeHeader()失败 ");
    return false;
  }
  if (!ParseHeaderNode()) ServiceLog("【CHFSPlusVolume::OpenVolume】ParseHeaderNode()失败 ");
  const bool extents = ParseExtentNode();
  if (!extents) ServiceLog("【CHFSPlusVolume::OpenVolume】ParseExtentNode()失败 ");
  uint32_t parent = 0;
  // The root folder's thread record carries the volume's name. The result is ignored because
  // m_RootName is written only on success.
  GetParentCNID(kRootFolderID, parent, m_RootName);
  return extents;
}

bool CHFSPlusVolume::ParseVolumeHeader() {
  const auto bytes = ReadAt(kVolumeHeaderAt, kVolumeHeaderBytes);
  if (!bytes) return false;
  m_VolumeHeader = HFSPlusVolumeHeader::Parse(*bytes);
  ServiceLog("【CHFSPlusVolume::ParseVolumeHeader】m_VolumeHeader.signature:%d \n", m_VolumeHeader.signature);
  // The signatures are the letters "H+" and "HX" read as big-endian numbers.
  if (m_VolumeHeader.signature == 0x482B) {
    m_VolumeKind = 1;
  } else if (m_VolumeHeader.signature == 0x4858) {
    m_VolumeKind = 3;
  } else {
    return false;
  }
  // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 6144 & 6143
  // leaves 4096. Every block address is later computed from this size.
  if (m_VolumeHeader.blockSize < 512 || (m_VolumeHeader.blockSize & (m_VolumeHeader.blockSize - 1)) != 0) return false;
  // A missing bitmap is only logged, because reading the trees and the journal does not need it.
  if (!InitAllocBitmap()) ServiceLog("【CHFSPlusVolume::ParseVolumeHeader】ParseVolumeHeader InitAllocBitmap failed.");
  return true;
}

bool CHFSPlusVolume::ParseHeaderNode() {
  // The node size is known only once this node is parsed, so a fixed length is read from the start
  // of the catalog's first extent.
  const auto node =
      ReadAt(uint64_t{m_VolumeHeader.catalogFile.extents[0].startBlock} * m_VolumeHeader.blockSize, kHeaderNodeBytes);
  if (!node || (*node)[8] != kHeaderNode) {
    ServiceLog("【CHFSPlusVolume::ParseHeaderNode】readbyte == sizeof(buf) ");
    return false;
  }
  m_CatalogHeader = BTHeaderRec::Parse(*node);
  // Node sizes are powers of two from 512 to 32768. Any other leaves no catalog header: every
  // node read then stops at its size of 0 instead of reading a node too short for its header.
  const uint16_t size = m_CatalogHeader.nodeSize;
  if (size >= 512 && (size & (size - 1)) == 0) return true;
  m_CatalogHeader = {};
  return false;
}

// Reads with the catalog's node size, so ParseHeaderNode has to run first; a size of 0 fails here
// without a read.
bool CHFSPlusVolume::ParseExtentNode() {
  const auto node = m_CatalogHeader.nodeSize == 0
                        ? std::nullopt
                        : ReadAt(uint64_t{m_VolumeHeader.extentsFile.extents[0].startBlock} * m_VolumeHeader.blockSize,
                                 m_CatalogHeader.nodeSize);
  if (!node || (*node)[8] != kHeaderNode) {
    ServiceLog("【CHFSPlusVolume::ParseExtentNode】readbyte == GetNodeSize() ");
    return false;
  }
  m_ExtentsHeader = BTHeaderRec::Parse(*node);
  return true;
}

bool CHFSPlusVolume::InitAllocBitmap() {
  const HFSPlusForkData& fork = m_VolumeHeader.allocationFile;
  // One bit per allocation block: never more than the device could need, nor than it holds.
  if (fork.logicalSize > (uint64_t{1} << 29) || (m_DeviceBytes != 0 && fork.logicalSize > m_DeviceBytes)) {
    ServiceLog("【CHFSPlusVolume::InitAllocBitmap】pBuff == NULL ");
    return false;
  }
  m_AllocBitmap.SetBufferSize(static_cast<size_t>(fork.logicalSize));
  uint64_t done = 0;
  // The extents are copied one after another in file order, with done as the place of the next one
  // in the buffer.
  for (size_t i = 0; i < fork.ExtentCount(); ++i) {
    const uint64_t bytes = uint64_t{fork.extents[i].blockCount} * m_VolumeHeader.blockSize;
    uint8_t* into = m_AllocBitmap.GetOffsetBuffer(static_cast<size_t>(done), static_cast<size_t>(bytes));
    if (into == nullptr) break;
    const auto read =
        ReadAt(uint64_t{fork.extents[i].startBlock} * m_VolumeHeader.blockSize, static_cast<size_t>(bytes));
    if (!read) {
      ServiceLog("【CHFSPlusVolume::InitAllocBitmap】readbyte != dataSize ");
      return false;
    }
    std::copy(read->begin(), read->end(), into);
    done += bytes;
  }
  // Ends in failure when the extents in the volume header do not fill the bitmap exactly, as when
  // the file goes on in extents listed elsewhere.
  if (done != m_AllocBitmap.GetTotalBytes()) {
    ServiceLog("【CHFSPlusVolume::InitAllocBitmap】m_AllocBitmap.GetTotalBytes() != allocReadedBytes ");
    return false;
  }
  return true;
}

// Needs the parsed volume header. ReadJournal refuses to work until this has set m_HasJournalInfo.
bool CHFSPlusVolume::ReadJournalInfo() {
  if ((m_VolumeHeader.attributes & kJournaledAttribute) == 0 || m_VolumeHeader.journalInfoBlock == 0) return false;
  const auto bytes = ReadAt(uint64_t{m_VolumeHeader.journalInfoBlock} * m_VolumeHeader.blockSize, kJournalInfoBytes);
  if (!bytes) return false;
  m_JournalInfo = JournalInfoBlock::Parse(*bytes);
  m_HasJournalInfo = true;
  return true;
}

JournalHeader CHFSPlusVolume::Header() const { return JournalHeader::Parse(m_Journal); }

// Loads the journal once; later calls return at once until CloseJournal empties it. m_Journal is
// filled only after its header has passed every check, so the other methods take a non-empty
// buffer as a valid one.
bool CHFSPlusVolume::ReadJournal() {
  if (!m_Journal.empty()) return true;
  // Of the low three flags only the first may be set: the journal lies in this file system, not on
  // another device, and is not waiting to be initialized.
  if (!m_HasJournalInfo || (m_JournalInfo.flags & 7) != 1) return false;
  if (m_JournalInfo.size < JournalHeader::kBytes || m_JournalInfo.size > kMaxJournalBytes) return false;
  auto journal = ReadAt(m_JournalInfo.offset, static_cast<size_t>(m_JournalInfo.size));
  if (!journal) return false;
  const JournalHeader header = JournalHeader::Parse(*journal);
  // The ring arithmetic rests on these bounds: the ring behind the journal header is not empty, a
  // block list header fits into it, and start and end both lie inside it. Otherwise the unsigned
  // subtractions could wrap around.
  const bool sound = header.magic == JournalHeader::kMagic && header.endian == JournalHeader::kEndian &&
                     ChecksumMatches(*journal, JournalHeader::kBytes, 0x24) && header.size == journal->size() &&
                     header.jhdrSize >= JournalHeader::kBytes && header.jhdrSize < header.size &&
                     header.blhdrSize >= BlockListHeader::kChecksummedBytes &&
                     header.blhdrSize <= header.size - header.jhdrSize && header.start >= header.jhdrSize &&
                     header.start < header.size && header.end >= header.jhdrSize && header.end < header.size;
  if (!sound) return false;
  m_Journal = std::move(*journal);
  return true;
}

// Bytes of the live part, from start round to end. With size 1000, a header of 100, start 800 and
// end 300 it is 400: 200 up to the buffer's end and 200 after the header.
uint64_t CHFSPlusVolume::GetJournalTotalBytes() const {
  if (m_Journal.empty()) return 0;
  const JournalHeader h = Header();
  return h.end >= h.start ? h.end - h.start : h.size + h.end - h.jhdrSize - h.start;
}

// Copies length bytes from the ring into one straight piece, going on behind the journal header
// when the buffer ends. With size 1000 and a header of 100, 300 bytes from 900 are 900 to 999 and
// then 100 to 299. A piece that stops exactly at the end does not count as wrapped.
bool CHFSPlusVolume::CopyCircular(uint64_t offset, uint64_t length, std::vector<uint8_t>& out, bool& wrapped) const {
  const JournalHeader h = Header();
  const uint64_t ring = h.size - h.jhdrSize;
  wrapped = false;
  if (offset < h.jhdrSize || offset >= h.size || length > ring) return false;
  out.resize(static_cast<size_t>(length));
  const uint64_t first = std::min(length, h.size - offset);
  std::copy_n(m_Journal.begin() + static_cast<ptrdiff_t>(offset), first, out.begin());
  if (first < length) {
    wrapped = true;
    std::copy_n(m_Journal.begin() + static_cast<ptrdiff_t>(h.jhdrSize), length - first,
                out.begin() + static_cast<ptrdiff_t>(first));
  }
  return true;
}

// Walks the live lists from the oldest to the newest. Damage ends in the callback's Abort, while a
// stop request just returns. Clearing m_Reported here means that an expired scan run afterwards
// leaves out the files this one reported.
void CHFSPlusVolume::ReplayJournal(IScanJournalCallback& callback) {
  m_Reported.clear();
  if (m_Journal.empty()) return;
  const JournalHeader h = Header();
  uint64_t offset = h.start;
  uint64_t done = 0;
  bool passedEnd = false;
  std::vector<uint8_t> list;
  // Every list takes at least its header, so the walk ends within one turn of the buffer.
  while (offset != h.end) {
    if (callback.IsStop()) return;
    bool wrapped = false;
    // Only the header is copied first, since the list's full length is known from its bytesUsed
    // alone and has to be checked before it is used.
    if (!CopyCircular(offset, h.blhdrSize, list, wrapped) ||
        !ChecksumMatches(list, BlockListHeader::kChecksummedBytes, 8)) {
      ServiceLog("block list header checksum is error.");
      return callback.Abort();
    }
    const BlockListHeader header = BlockListHeader::Parse(list);
    ServiceLog("block list head: block max=%d count=%d bytes=%d offset=%lld\n", header.maxBlocks, header.numBlocks,
               header.bytesUsed, static_cast<long long>(offset));
    // A list shorter than its own header would stall or misplace the walk, and one that takes the
    // total beyond the ring would read bytes a second time.
    if (header.bytesUsed < h.blhdrSize || done + header.bytesUsed > h.size - h.jhdrSize) return callback.Abort();
    // After the turn of the buffer, a list reaching over start would run into lists already read,
    // so the walk ends there without an abort.
    if (passedEnd && offset < h.start && offset + header.bytesUsed > h.start) return;
    if (!CopyCircular(offset, header.bytesUsed, list, wrapped)) return callback.Abort();
    // With start below end the live part does not cross the buffer's end, so a list that does
    // contradicts the header.
    if (wrapped && h.start < h.end) {
      ServiceLog("start < end.");
      return callback.Abort();
    }
    ParseJournalBlockList(list, header.bytesUsed, h.blhdrSize, callback);
    done += header.bytesUsed;
    callback.ScanCompleteBytes(done);
    offset += header.bytesUsed;
    // Carries the excess over behind the journal header: with size 1000 and a header of 100, a
    // 200-byte list at 950 leads to 1150, which becomes 250.
    if (offset >= h.size) {
      offset = h.jhdrSize + (offset - h.size);
      passedEnd = true;
    }
    if (offset > h.size - 32 && offset < h.size) {
      ServiceLog("block list header is end.");
      return callback.Abort();
    }
  }
}

// Searches the part of the ring outside the live lists, from end round to start, where older lists
// may remain. Nothing chains these together, so each possible header is tested by itself. It needs
// ReadJournal first, and returns without reporting a total when start equals end.
void CHFSPlusVolume::ScanExpiredJournal(IScanJournalCallback& callback) {
  if (m_Journal.empty() || callback.IsStop()) return;
  const JournalHeader h = Header();
  // With size 1000, a header of 100, start 300 and end 800 the length is 300 + 900 - 800 = 400:
  // 200 bytes up to the buffer's end and 200 behind the header.
  const uint64_t length = h.start > h.end   ? h.start - h.end
                          : h.start < h.end ? h.start + (h.size - h.jhdrSize) - h.end
                                            : 0;
  if (length == 0) return;
  callback.SetTotalBytes(length);
  std::vector<uint8_t> area;
  bool wrapped = false;
  // The straight copy lets a list that crossed the buffer's end be parsed like any other.
  if (!CopyCircular(h.end, length, area, wrapped)) return;
  const std::span<const uint8_t> bytes(area);
  // Guards the unsigned subtraction in the loop below, which would wrap around for a shorter area.
  // The loop in turn keeps more than one step of bytes ahead of p for the header.
  if (length > kExpiredStep) {
    uint64_t p = 0;
    while (p < length - kExpiredStep) {
      if (callback.IsStop()) return;
      const std::span<const uint8_t> at = bytes.subspan(static_cast<size_t>(p));
      const BlockListHeader header = BlockListHeader::Parse(at);
      if (header.maxBlocks != kExpiredListMaxBlocks || !ChecksumMatches(at, BlockListHeader::kChecksummedBytes, 8) ||
          header.bytesUsed < h.blhdrSize) {
        p += kExpiredStep;
        continue;
      }
      // A list that runs out of the area is not complete in it, so the scan ends here and counts
      // the rest as done.
      if (header.bytesUsed > length - p) {
        callback.ScanCompleteBytes(length);
        return;
      }
      // The header and the block sizes have to add up to bytesUsed: a 4096-byte header with two
      // blocks of 8192 gives 20480. A list with another sum is stepped over as a whole without
      // being parsed.
      uint64_t expected = h.blhdrSize;
      const size_t entries = std::min<size_t>(header.numBlocks, h.blhdrSize / BlockListHeader::kEntryBytes);
      for (size_t i = 1; i < entries; ++i) expected += BlockListHeader::BlockSize(at, i);
      if (expected == header.bytesUsed)
        ParseJournalBlockList(at.first(header.bytesUsed), header.bytesUsed, h.blhdrSize, callback);
      p += header.bytesUsed;
      callback.ScanCompleteBytes(p);
    }
  }
  callback.ScanCompleteBytes(length);
}

void CHFSPlusVolume::CloseJournal() { m_Journal.clear(); }

// Can be called repeatedly; resetting m_fd also lets OpenVolume run again.
void CHFSPlusVolume::CloseVolume() {
  CloseJournal();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_DeviceBytes = 0;
}

// Tells which special file a device byte address belongs to. Only the extents held in the volume
// header are searched, and the first fork that matches wins.
int CHFSPlusVolume::GetBlockRange(uint64_t address) const {
  if (address == kVolumeHeaderAt) return kRangeVolumeHeader;
  const std::pair<const HFSPlusForkData*, int> forks[] = {{&m_VolumeHeader.allocationFile, kRangeAlloc},
                                                          {&m_VolumeHeader.extentsFile, kRangeExtents},
                                                          {&m_VolumeHeader.catalogFile, kRangeCatalog},
                                                          {&m_VolumeHeader.attributesFile, kRangeAttributes},
                                                          {&m_VolumeHeader.startupFile, kRangeStartup}};
  // Held in 64 bits so that the products with 32-bit block numbers do not overflow.
  const uint64_t block = m_VolumeHeader.blockSize;
  for (const auto& [fork, range] : forks) {
    for (size_t i = 0; i < fork->ExtentCount(); ++i) {
      const uint64_t first = fork->extents[i].startBlock * block;
      const uint64_t last = (uint64_t{fork->extents[i].startBlock} + fork->extents[i].blockCount) * block;
      if (first <= address && address <= last) return range;
    }
  }
  return kRangeNone;
}

// The blocks' data follows the list header in the order of its entries: behind a 4096-byte header,
// blocks of 8192 and 4096 bytes start at 4096 and 12288. Only blocks whose home is in the catalog
// file are parsed.
void CHFSPlusVolume::ParseJournalBlockList(std::span<const uint8_t> list, uint32_t bytesUsed, uint32_t headerSize,
                                           IScanJournalCallback& callback) {
  const BlockListHeader header = BlockListHeader::Parse(list);
  // A damaged numBlocks must not lead past the entries that fit in the header. The loop starts at
  // 1 because entry 0 describes no block.
  const size_t entries = std::min<size_t>(header.numBlocks, headerSize / BlockListHeader::kEntryBytes);
  const uint64_t used = std::min<uint64_t>(bytesUsed, list.size());
  uint64_t offset = headerSize;
  for (size_t i = 1; i < entries; ++i) {
    if (offset >= used) {
      ServiceLog("ParseJournalBlockList block_offset err.");
      break;
    }
    const uint64_t number = BlockListHeader::BlockNumber(list, i);
    const uint32_t size = BlockListHeader::BlockSize(list, i);
    if (number == BlockListHeader::kKilledBlock) {
      ServiceLog("jnl: replay_journal: skipping killed fs block (index %d)\n", static_cast<int>(i));
    } else if (number < (uint64_t{1} << 54) && GetBlockRange(number * 512) == kRangeCatalog && size <= used - offset) {
      ParseJournalCatalogBlock(list.subspan(static_cast<size_t>(offset), size), callback);
    }
    // Skipped blocks move the offset too, or every later block would be read from the wrong place.
    offset += size;
  }
}

void CHFSPlusVolume::ParseJournalCatalogBlock(std::span<const uint8_t> node, IScanJournalCallback& callback) {
  // Only a block that is exactly one node is parsed, which also ensures that the kind byte exists.
  if (m_CatalogHeader.nodeSize == 0 || node.size() != m_CatalogHeader.nodeSize) return;
  const uint8_t kind = node[8];
  if (kind != kLeafNode) {
    if (kind != kIndexNode && kind != kHeaderNode && kind != kMapNode) ServiceLog("[ParseJournalBlock] err");
    return;
  }
  for (size_t at : RecordOffsets(node)) ReadJournalFileRecord(node, at, callback);
}

// Reports one leaf record if it is a file with data. The key is its length (2 bytes), the parent
// folder's ID (4), the name's length (2) and the name in 16-bit units, so a record at 14 with a
// 5-letter name has its data at 14 + 8 + 10 = 32.
void CHFSPlusVolume::ReadJournalFileRecord(std::span<const uint8_t> node, size_t at, IScanJournalCallback& callback) {
  const uint16_t keyLength = Be16(node, at);
  const uint32_t parentID = Be32(node, at + 2);
  const uint16_t nameLength = Be16(node, at + 6);
  if (keyLength < 1 || keyLength > m_CatalogHeader.maxKeyLength || nameLength > 255) return;
  const size_t record = at + 8 + 2 * size_t{nameLength};
  // The whole file record, data fork included, lies inside the node.
  if (record + 0x58 + 80 > node.size() || Be16(node, record) != kFileRecord) return;
  const uint32_t fileID = Be32(node, record + 0x08);
  const uint32_t created = Be32(node, record + 0x0C);
  const HFSPlusForkData fork = HFSPlusForkData::Parse(node, record + 0x58);
  const std::u32string name = GetName(node, at + 8, nameLength);
  // The journal can hold several copies of a file's record; the first one accepted is reported and
  // later ones are dropped.
  if (name.empty() || fork.logicalSize == 0 || created == 0 || m_Reported.count(fileID) != 0) return;
  const std::u32string path = GetPathFilename(parentID);
  if (IsSystemFolderFile(path, name)) return;
  // Entered only after the system file test, so a copy rejected there does not block a later one
  // with another path or name.
  m_Reported.insert(fileID);
  callback.Find(fileID, path, name, GetTimeFormat(created), fork.logicalSize, fork);
}

// Climbs from the folder to the root through the thread records, putting each name in front.
// Folder "b" in "a" under the root gives "/b" and then "/a/b", with no slash at the end. If a
// parent cannot be found, the part gathered so far is returned, which may be empty.
std::u32string CHFSPlusVolume::GetPathFilename(uint32_t folderID) const {
  if (folderID == kRootFolderID) return U"/";
  std::u32string path;
  std::set<uint32_t> visited;
  // A folder met twice, or a chain deeper than any real tree, is damage: the path so far stands.
  for (uint32_t id = folderID; id > kRootFolderID && visited.size() < kMaxPathDepth && visited.insert(id).second;) {
    uint32_t parent = 0;
    std::u32string name;
    if (!GetParentCNID(id, parent, name)) break;
    path = U"/" + name + path;
    id = parent;
  }
  return path;
}

// Turns a node number into a byte address by walking the catalog's extents. With 4096-byte blocks,
// 8192-byte nodes and a first extent of 4 blocks, node 3 is at 24576 in the file, so it lies 8192
// bytes into the second extent. A node beyond the extents in the volume header has no address.
std::optional<uint64_t> CHFSPlusVolume::GetOffsetFromNodeIndex(uint32_t node) const {
  const uint64_t block = m_VolumeHeader.blockSize;
  if (block == 0 || m_CatalogHeader.nodeSize == 0) return std::nullopt;
  uint64_t within = uint64_t{node} * m_CatalogHeader.nodeSize;
  const HFSPlusForkData& fork = m_VolumeHeader.catalogFile;
  if (within >= uint64_t{fork.totalBlocks} * block) return std::nullopt;
  for (size_t i = 0; i < fork.ExtentCount(); ++i) {
    const uint64_t bytes = uint64_t{fork.extents[i].blockCount} * block;
    if (within < bytes) return uint64_t{fork.extents[i].startBlock} * block + within;
    within -= bytes;
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> CHFSPlusVolume::ReadNode(uint32_t node) const {
  const std::optional<uint64_t> at = GetOffsetFromNodeIndex(node);
  if (!at) return std::nullopt;
  return ReadAt(*at, m_CatalogHeader.nodeSize);
}

bool CHFSPlusVolume::GetParentCNID(uint32_t folderID, uint32_t& parentID, std::u32string& name) const {
  return GetParentCNIDFromChildNode(m_CatalogHeader.rootNode, folderID, parentID, name);
}

// Goes down from an index node to one leaf and looks there for the folder's thread record. The
// outputs are written only on success, and the depth limit ends the descent when damaged nodes
// point in a circle.
bool CHFSPlusVolume::GetParentCNIDFromChildNode(uint32_t node, uint32_t folderID, uint32_t& parentID,
                                                std::u32string& name, int depth) const {
  if (depth >= kMaxTreeDepth) return false;
  const auto bytes = ReadNode(node);
  if (!bytes) return false;
  const std::span<const uint8_t> n(*bytes);
  const uint8_t kind = n[8];
  const std::vector<size_t> records = RecordOffsets(n);
  if (kind == kIndexNode) {
    std::optional<uint32_t> previous;
    for (size_t r = 0; r < records.size(); ++r) {
      const size_t at = records[r];
      const uint16_t keyLength = Be16(n, at);
      // A key takes at least 6 bytes, the parent ID and the name length, and at most 6 + 2 * 255 =
      // 516. The child's number follows the key.
      if (keyLength < 6 || keyLength > 516 || Be16(n, at + 6) > 255) continue;
      const uint32_t child = Be32(n, at + 2 + keyLength);
      // Each key is the first one in its child. With parent IDs 10, 40 and 90, folder 60 stops at
      // 90 and goes down into the child of 40. When no key reaches folderID, the last child is
      // taken.
      if (Be32(n, at + 2) >= folderID || r + 1 == records.size()) {
        const uint32_t next = Be32(n, at + 2) >= folderID && previous ? *previous : child;
        return GetParentCNIDFromChildNode(next, folderID, parentID, name, depth + 1);
      }
      previous = child;
    }
    return false;
  }
  if (kind != kLeafNode) return false;
  for (size_t at : records) {
    const uint32_t keyParent = Be32(n, at + 2);
    // Leaf records are sorted by parent ID, so a greater one means that the folder is not in this
    // leaf.
    if (keyParent > folderID) return false;
    const uint16_t nameLength = Be16(n, at + 6);
    if (keyParent != folderID || nameLength > 255) continue;
    const size_t record = at + 8 + 2 * size_t{nameLength};
    // The items inside the folder carry its ID in their keys too; the record type tells its thread
    // apart from them.
    if (Be16(n, record) != kFolderThread) continue;
    const uint16_t length = Be16(n, record + 8);
    // The thread holds the parent's ID at 4, the name's length at 8 and the name at 10, and the
    // name has to end inside the node.
    if (record + 10 + 2 * size_t{length} > n.size()) return false;
    parentID = Be32(n, record + 4);
    name = GetName(n, record + 10, length);
    return true;
  }
  return false;
}

// Each big-endian 16-bit unit becomes one character. A length of 0 or above 255, or a name that
// runs past the bytes, gives an empty string, which ReadJournalFileRecord takes as a reason to
// drop the record.
std::u32string CHFSPlusVolume::GetName(std::span<const uint8_t> bytes, size_t at, uint16_t length) {
  std::u32string name;
  if (length == 0 || length > 255 || at + 2 * size_t{length} > bytes.size()) return name;
  for (size_t i = 0; i < length; ++i) name.push_back(Be16(bytes, at + 2 * i));
  return name;
}

std::u32string CHFSPlusVolume::GetTimeFormat(uint32_t hfsDate) {
  int year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(hfsDate / 86400, year, month, day);
  // The hour is shifted by 8 without moving the date, as the records have always shown it.
  char text[48];
  // 72000 seconds are 20:00 on the first day; 28 % 24 makes this "1904-01-01 04:00".
  std::snprintf(text, sizeof text, "%d-%02u-%02u %02u:%02u", year, month, day, (hfsDate / 3600 + 8) % 24,
                hfsDate / 60 % 60);
  return Ascii(text);
}

// The folders are matched as prefixes at the volume's root, so whatever follows the prefix matches
// too, subfolders included. The names are compared whole and in any folder.
bool CHFSPlusVolume::IsSystemFolderFile(const std::u32string& path, const std::u32string& name) {
  for (const char* prefix : {"/.Spotlight", "/.DS_Store", "/.DocumentRevisions", "/.fseventsd"}) {
    if (path.starts_with(Ascii(prefix))) return true;
  }
  return name == U".DS_Store" || name == U".journal" || name == U".journal_info_block";
}
