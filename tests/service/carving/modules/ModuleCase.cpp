/*
 * Writes crafted samples and puts each through a CFileOtherSupport bridge, first as a bare header
 * probe and then as a file on a temporary disk. CheckModuleCase drives both paths: Recognise tells
 * which module claims the bytes, and SizeBehind repeats the match on an image and asks for the
 * size. The bridge keeps the current match, so LoadingFile, GetComplexFileType and GetRawFileInfo
 * have to run in that order on the same object.
 */
#include "ModuleCase.h"

#include "CDiskMappingPointer.h"
#include "CFileOtherSupport.h"
#include "CarvingTestSupport.h"
#include "FormatModuleList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

// Copies the view's full length, zero bytes included. The range must lie inside the size given to
// the constructor; Be and Le go through at(), which throws outside it.
Layout& Layout::Text(size_t at, std::string_view text) {
  std::copy(text.begin(), text.end(), m_Bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return *this;
}

Layout& Layout::Bytes(size_t at, std::initializer_list<uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), m_Bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return *this;
}

// Writes the highest byte first: 0x0102 in width 2 gives 01 02. Bits above the width are dropped,
// and width must not exceed 8, the bytes in value.
Layout& Layout::Be(size_t at, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) m_Bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
  return *this;
}

// Writes the lowest byte first: 0x0103 in width 2 gives 03 01.
Layout& Layout::Le(size_t at, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) m_Bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
  return *this;
}

Layout& Layout::Fill(size_t at, size_t count, uint8_t value) {
  std::fill_n(m_Bytes.begin() + static_cast<std::ptrdiff_t>(at), count, value);
  return *this;
}

// GoogleTest takes only letters, digits and underscores in a parameter name, so "a from ar"
// becomes "a_from_ar". Names that differ only in punctuation would collide.
std::string CaseName(const ModuleCase& c) {
  std::string name = c.name;
  std::replace_if(
      name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
  return name;
}

Recognition Recognise(const std::vector<uint8_t>& file, std::span<const file_hint* const> modules) {
  CFileOtherSupport bridge(modules);
  bridge.LoadingFile();
  std::array<uint8_t, kScanProbeBytes> probe{};
  // Many samples are 64 bytes long; the rest of the probe stays zero.
  std::memcpy(probe.data(), file.data(), std::min(file.size(), probe.size()));
  Recognition out;
  out.matched = bridge.GetComplexFileType(probe.data());
  if (!out.matched) return out;
  out.hint = bridge.CurrentMatch().stats_entry->file_hint;
  out.ext = bridge.CurrentMatch().extension ? bridge.CurrentMatch().extension : "";
  return out;
}

uint64_t SizeBehind(const std::vector<uint8_t>& file, size_t prefix, std::span<const file_hint* const> modules) {
  std::vector<uint8_t> image = RandomBytes(prefix, 77);
  image.insert(image.end(), file.begin(), file.end());
  // Adds at least 512 zeros and ends on a 512-byte boundary: prefix 1237 plus a 600-byte file is
  // 1837, which grows to 2560.
  image.resize((image.size() + 512 + 511) / 512 * 512, 0);
  TempFile disk(image);
  CDiskMappingPointer reader(disk.Path(), 0, 0, 0, 65536, 512);
  EXPECT_EQ(reader.m_ErrorCode, 0);
  CFileOtherSupport bridge(modules);
  bridge.LoadingFile();
  if (!bridge.GetComplexFileType(image.data() + prefix)) return 0;
  EXPECT_TRUE(reader.SetDiskPointer(static_cast<int64_t>(prefix)));
  SUPERREC_FILEINFO info{};
  info.cbSize = 80;
  if (!bridge.GetRawFileInfo(reader, &info)) return 0;
  EXPECT_TRUE((info.bFlags & FLAG_VALID) && info.bValid);
  EXPECT_TRUE(info.bFlags & FLAG_EXT);
  // A valid file without a size also gives 0, the same value as no file, which is how
  // ModuleCase::size defines it.
  return (info.bFlags & FLAG_SIZE) ? static_cast<uint64_t>(info.llFileSize) : 0;
}

void CheckModuleCase(const ModuleCase& c, std::span<const file_hint* const> modules) {
  const std::vector<uint8_t> file = c.sample();
  ASSERT_FALSE(file.empty());
  const Recognition seen = Recognise(file, modules);
  if (c.ext) {
    ASSERT_TRUE(seen.matched);
    EXPECT_EQ(seen.hint, c.hint) << seen.ext;
    EXPECT_EQ(seen.ext, c.ext);
  } else {
    // Another module may claim the sample; only this one must not.
    EXPECT_FALSE(seen.matched && seen.hint == c.hint);
  }

  std::vector<uint8_t> broken = file;
  for (const auto& [at, value] : c.broken) broken.at(at) = value;
  // With no broken bytes listed this repeats the check on the untouched sample.
  const Recognition refused = Recognise(broken, modules);
  EXPECT_FALSE(refused.matched && refused.hint == c.hint) << "broken sample accepted as " << refused.ext;

  // The file's first byte at 0 and behind an unaligned prefix: the same size either way.
  const uint64_t atZero = SizeBehind(file, 0, modules);
  // For a sample that must not match, 0 is expected whichever module claims it.
  EXPECT_EQ(atZero, c.ext ? c.size : 0);
  EXPECT_EQ(SizeBehind(file, 1237, modules), atZero);
}

void ExpectListed(std::span<const ModuleCase> cases, std::initializer_list<const file_hint*> unlisted) {
  const auto list = list_file_enable();
  for (const ModuleCase& c : cases) {
    const bool listed = std::find(list.begin(), list.end(), c.hint) != list.end();
    const bool left = std::find(unlisted.begin(), unlisted.end(), c.hint) != unlisted.end();
    // Exactly one must hold: a listed module named as unlisted fails, and so does a missing one
    // that isn't named.
    EXPECT_NE(listed, left) << c.name;
  }
}
