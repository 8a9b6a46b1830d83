// The HFS+ journal scan of a small volume whose every byte the input may rewrite. When the input's
// first byte is odd the journal's checksums are made right again after the patches, so the walks
// behind them (block lists, catalog nodes, folder paths) meet the hostile bytes too.
#include "FuzzDevice.h"
#include "HfsVolumeImage.h"
#include "ScanHFS.h"
#include "VolumeFuzz.h"

namespace {

using namespace hfs_image;

constexpr size_t kMaxLists = 64;

void SealChecksum(std::vector<uint8_t>& image, uint64_t at, size_t length, size_t checksumAt) {
  if (at > image.size() || length > image.size() - at) return;
  const std::span<const uint8_t> bytes(image.data() + at, length);
  PutLe(image, at + checksumAt, JournalChecksum(bytes, length, checksumAt), 4);
}

// Block lists whose headers the scan looks at: the live ones from the journal's start, and every
// 512-byte step that claims to be an old list.
void SealJournal(std::vector<uint8_t>& image) {
  const std::span<const uint8_t> journal(image.data() + kJournalAt, kJournalSize);
  const JournalHeader header = JournalHeader::Parse(journal);
  if (header.size == kJournalSize && header.jhdrSize < header.size) {
    uint64_t offset = header.start;
    for (size_t lists = 0; lists < kMaxLists && offset != header.end; ++lists) {
      if (offset < header.jhdrSize || offset + BlockListHeader::kChecksummedBytes > header.size) break;
      SealChecksum(image, kJournalAt + offset, BlockListHeader::kChecksummedBytes, 8);
      const uint32_t used = Le32(journal, offset + 4);
      if (used == 0) break;
      offset += used;
      if (offset >= header.size) offset = header.jhdrSize + (offset - header.size) % (header.size - header.jhdrSize);
    }
  }
  for (uint64_t at = 0; at + 512 <= kJournalSize; at += 512) {
    if (Le16(journal, at) == 0x17FF) SealChecksum(image, kJournalAt + at, BlockListHeader::kChecksummedBytes, 8);
  }
  SealChecksum(image, kJournalAt, JournalHeader::kBytes, 0x24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> base = Volume().bytes;
  static FuzzDevice device;
  if (size == 0) return 0;
  std::vector<uint8_t> image = base;
  ForEachPatch({{0, image.size()}}, image.size(), data + 1, size - 1,
               [&image](uint64_t offset, const uint8_t* bytes, size_t length) {
                 std::copy_n(bytes, length, image.begin() + static_cast<ptrdiff_t>(offset));
               });
  if (data[0] & 1) SealJournal(image);
  device.Assign(image.data(), image.size());
  CountingDelegate delegate;
  ScanHFS scanner;
  scanner.delegate = &delegate;
  scanner.scan(device.BsdName(), "", "");
  return 0;
}
