/*
 * Pairs recycle-bin information records with content files by name. During a scan setName and
 * addFile may come in any order, since updateName joins them afterwards by looking up each held
 * record's name in the map setName filled. Without a Reset between scans, earlier records and
 * names would carry over.
 */
#include "RecycleParse.h"

#include "NTFSAttr.h"
#include "NTFSLayout.h"
#include "WideText.h"

namespace {
constexpr size_t kInfoV1Size = 544;
// The version 1 path has no length field: 0x18 + 260 * 2 = 544, so the exact size check also
// proves that the path lies inside the buffer.
constexpr size_t kInfoPathUnits = 260;
constexpr size_t kInfoReadSize = 1024;
}  // namespace

bool RecycleParse::IsRecycleFile(std::u32string& text) const {
  for (char32_t& c : text)
    if (c >= U'a' && c <= U'z') c -= 0x20;
  return text.find(U"$RECYCLE.BIN") == 3;
}

std::u32string ParseRecycleInfoPath(const uint8_t* data, size_t size) {
  if (size < 0x1C) return {};
  uint64_t version = ntfs::LE64(data);
  size_t offset = 0x18, units = kInfoPathUnits;
  if (version == 2) {
    offset = 0x1C;
    units = ntfs::LE32(data + 0x18);
    if (!ntfs::Fits(size, offset, units * 2)) return {};
  } else if (size != kInfoV1Size) {
    return {};
  }
  std::u32string path = DecodeUtf16Le(data + offset, units);
  size_t zero = path.find(U'\0');
  if (zero != std::u32string::npos) path.resize(zero);
  return path;
}

bool RecycleParse::setName(std::u32string& name, const CAttrBase* data) {
  if (!data || name.size() < 2) return false;
  size_t marker = name.find(U"$I");
  if (marker == std::u32string::npos) return false;
  // Changed before the read, so the caller's name stays altered even when a later step returns
  // false.
  name[marker + 1] = U'R';
  uint8_t buffer[kInfoReadSize] = {};
  size_t read = 0;
  if (!data->ReadData(0, buffer, sizeof buffer, &read)) return false;
  std::u32string former = ParseRecycleInfoPath(buffer, read);
  // The stored path is a Windows path: its name follows the last "\" (or "/").
  size_t separator = former.find_last_of(U"\\/");
  if (separator == std::u32string::npos) return false;
  // A repeated name replaces the earlier entry. A path ending in a separator stores an empty name,
  // which updateName skips.
  m_RecycleName[name] = former.substr(separator + 1);
  return true;
}

void RecycleParse::addFile(NSDeletedFileModel record) { m_RecycleFiles.push_back(std::move(record)); }

void RecycleParse::updateName() {
  for (NSDeletedFileModel& record : m_RecycleFiles) {
    auto found = m_RecycleName.find(getWStringFromString(record.FileName));
    if (found == m_RecycleName.end() || found->second.empty()) continue;
    record.FileName = getStringFromWChar(found->second);
    record.Path = kRecycleBinPath;
  }
}

void RecycleParse::Reset() {
  m_RecycleFiles.clear();
  m_RecycleName.clear();
}
