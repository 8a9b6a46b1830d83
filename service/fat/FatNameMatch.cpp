/*
 * Finds a directory entry by name, comparing the long name where there is one and the short name
 * otherwise.
 */
#include "FatNameMatch.h"

#include "WideText.h"

bool FatNamesEqual(const std::u32string& a, const std::u32string& b, FatNameCase rule) {
  if (a.empty() || a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char32_t x = a[i], y = b[i];
    if (rule == FatNameCase::Insensitive) {
      // Only ASCII letters fold, by the 32 between the cases: 97 becomes 65. Accented letters must
      // match exactly.
      if (x >= U'a' && x <= U'z') x -= 32;
      if (y >= U'a' && y <= U'z') y -= 32;
    }
    if (x != y) return false;
  }
  return true;
}

const uint8_t* FatFindNamedEntry(const uint8_t* entries, size_t before, size_t count, const FatNameSearch& search) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = entries + (before + i) * fatdir::kEntrySize;
    if (e[0] == 0x00) break;
    const uint8_t attr = fatdir::Attr(e);
    if (attr == fatdir::kAttrLongName || (search.skipVolumeLabels && attr == fatdir::kAttrVolumeLabel)) continue;
    // The whole array is passed with the index before + i, so a long name begun in the entries in
    // front is still found.
    std::u32string entryName = FatLongFileName(entries, before + i);
    if (entryName.empty()) entryName = s2ws(FatShortFileName(e, search.shortRule));
    if (FatNamesEqual(entryName, *search.name, search.nameCase)) return e;
  }
  return nullptr;
}
