#include "FatDirEntry.h"

#include <iterator>
#include <string_view>

#include "FatBytes.h"
#include "TimeFormat.h"
#include "WideText.h"

namespace {

constexpr size_t kMaxLongParts = 20;
constexpr uint8_t kLowerCaseBase = 0x08;
constexpr uint8_t kLowerCaseExtension = 0x10;
constexpr size_t kCharOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

}  // namespace

namespace {

// The long name's UTF-16 units from its entries (the last part first on disk) into `units`, up
// to the first 0x0000 or 0xFFFF unit; answers their number.
size_t LongNameUnits(const uint8_t* entries, size_t count, char16_t (&units)[kMaxLongParts * std::size(kCharOffsets)]) {
  size_t length = 0;
  if (entries == nullptr) return 0;
  for (size_t part = 0; part < kMaxLongParts && part < count; ++part) {
    const uint8_t* e = entries + (count - 1 - part) * fatdir::kEntrySize;
    if (fatdir::Attr(e) != fatdir::kAttrLongName) break;
    for (size_t off : kCharOffsets) {
      const char16_t c = static_cast<char16_t>(fatbytes::U16(e + off));
      if (c == 0x0000 || c == 0xFFFF) return length;
      units[length++] = c;
    }
  }
  return length;
}

}  // namespace

std::u32string FatLongFileName(const uint8_t* entries, size_t count) {
  char16_t units[kMaxLongParts * std::size(kCharOffsets)];
  return DecodeUtf16(std::u16string_view(units, LongNameUnits(entries, count, units)));
}

size_t FatLongFileNameUtf8(const uint8_t* entries, size_t count, std::string& out) {
  char16_t units[kMaxLongParts * std::size(kCharOffsets)];
  return Utf16ToUtf8(std::u16string_view(units, LongNameUnits(entries, count, units)), out);
}

std::string FatShortFileName(const uint8_t* entry, FatShortNameRule rule) {
  char name[12];  // base, dot, extension
  size_t length = 0;
  // Byte 12 tells when the system stored a base or an extension that was all lower case.
  auto cut = [&name, &length](const uint8_t* p, size_t n, bool lower) {
    for (size_t i = 0; i < n && p[i] != ' '; ++i) {
      const char c = static_cast<char>(p[i]);
      name[length++] = lower && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
  };
  cut(entry, 8, entry[12] & kLowerCaseBase);
  const uint8_t attr = fatdir::Attr(entry);
  const bool directory = attr & fatdir::kAttrDirectory;
  if (!directory || (rule == FatShortNameRule::FAT32 && attr == fatdir::kAttrDirectory && entry[8] != ' ')) {
    name[length++] = '.';
    cut(entry + 8, 3, entry[12] & kLowerCaseExtension);
  }
  if (length > 0 && static_cast<uint8_t>(name[0]) == fatdir::kDeleted) name[0] = '_';
  return std::string(name, length);
}

std::string FatDateTimeText(uint16_t date, uint16_t time) {
  std::string text;
  FatDateTimeText(date, time, text);
  return text;
}

void FatDateTimeText(uint16_t date, uint16_t time, std::string& out) {
  // Years 1980 to 2107; the records have always shown whole minutes (seconds "00").
  WriteRecordTime((date >> 9) + 1980, (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F, 0, out);
}

bool FatEntryTimesPlausible(const uint8_t* entry) {
  if (entry == nullptr) return false;
  auto timeOk = [](uint16_t t) { return (t & 0x1F) <= 29 && ((t >> 5) & 0x3F) <= 59 && (t >> 11) <= 23; };
  auto dateOk = [](uint16_t d) {
    const int month = (d >> 5) & 0x0F;
    return (d & 0x1F) != 0 && month >= 1 && month <= 12 && (d >> 9) >= 1;
  };
  return timeOk(fatbytes::U16(entry + 14)) && timeOk(fatbytes::U16(entry + 22)) && dateOk(fatbytes::U16(entry + 16)) &&
         dateOk(fatbytes::U16(entry + 18)) && dateOk(fatbytes::U16(entry + 24));
}
