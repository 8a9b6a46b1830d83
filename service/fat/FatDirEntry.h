#pragma once
// The 32-byte directory entries of FAT16 and FAT32: layout, names and times.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FatBytes.h"

#pragma pack(push, 1)
struct _FAT32DirEntry {
  uint8_t Name[8];
  uint8_t Ext[3];
  uint8_t Attr;
  uint8_t Reserved;
  uint8_t CreateTenths;
  uint8_t CreateTime[2];
  uint8_t CreateDate[2];
  uint8_t AccessDate[2];
  uint8_t ClusterHigh[2];
  uint8_t WriteTime[2];
  uint8_t WriteDate[2];
  uint8_t ClusterLow[2];
  uint8_t FileSize[4];
};
struct _FAT32DirEntryLong {
  uint8_t Order;
  uint8_t Name1[10];
  uint8_t Attr;
  uint8_t Type;
  uint8_t Checksum;
  uint8_t Name2[12];
  uint8_t Cluster[2];
  uint8_t Name3[4];
};
#pragma pack(pop)
static_assert(sizeof(_FAT32DirEntry) == 32);
static_assert(sizeof(_FAT32DirEntryLong) == 32);

namespace fatdir {

constexpr size_t kEntrySize = 32;
constexpr uint8_t kAttrLongName = 0x0F;
constexpr uint8_t kAttrVolumeLabel = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kDeleted = 0xE5;

// Decoded fields of one entry (e points at 32 readable bytes); inline, as walks ask them of
// every entry.
inline uint8_t Attr(const uint8_t* e) { return e[11]; }
inline uint16_t ClusterHigh(const uint8_t* e) { return fatbytes::U16(e + 20); }
inline uint16_t ClusterLow(const uint8_t* e) { return fatbytes::U16(e + 26); }
inline uint32_t FirstCluster(const uint8_t* e) {  // (high << 16) | low
  return (static_cast<uint32_t>(ClusterHigh(e)) << 16) | ClusterLow(e);
}
inline uint32_t Size(const uint8_t* e) { return fatbytes::U32(e + 28); }
inline uint16_t WriteDate(const uint8_t* e) { return fatbytes::U16(e + 24); }
inline uint16_t WriteTime(const uint8_t* e) { return fatbytes::U16(e + 22); }
inline bool IsDeleted(const uint8_t* e) { return e[0] == kDeleted; }
inline bool IsDotEntry(const uint8_t* e) { return e[0] == '.'; }

}  // namespace fatdir

// The long name that ends just before entry `count` of `entries` (an array of 32-byte
// entries). The walk back never leaves the array and stops after 20 parts (255 characters).
// UTF-16 surrogate pairs become one character; a lone surrogate becomes U+FFFD.
std::u32string FatLongFileName(const uint8_t* entries, size_t count);
// The same name as UTF-8, written over `out`; answers its characters (0: no long name).
size_t FatLongFileNameUtf8(const uint8_t* entries, size_t count, std::string& out);
// Whether a long-name part holds its name's end (the 0x0000 after the last character or the
// 0xFFFF padding after it): only the name's last part does.
bool FatLongPartHoldsNameEnd(const uint8_t* entry);

// The 8.3 name as bytes, its base and extension in lower case where the entry's case bits say
// so; a blank extension gives the base alone, without a dot. FAT32 rebuilds "NAME.EXT" for a
// plain directory (attributes exactly 0x10) with an extension; FAT16 keeps the bare name of
// every directory.
enum class FatShortNameRule { FAT32, FAT16 };
std::string FatShortFileName(const uint8_t* entry, FatShortNameRule rule);
// The same name as UTF-8 (s2utf8 of it), written over `out`; answers its characters.
size_t FatShortFileNameUtf8(const uint8_t* entry, FatShortNameRule rule, std::string& out);
// Whether the 11 name bytes of a file's entry could have been written by a file system: no
// control byte (a first byte 0x05 or 0xE5 stands for a name or a deleted one), none of the
// characters names may not hold, a base that does not begin with a space, and base and
// extension padded with spaces at their ends only.
bool FatShortNameBytesValid(const uint8_t* entry);

// "%d-%.2d-%.2d %.2d:%.2d:%.2d" from FAT date and time words; seconds printed as 0.
std::string FatDateTimeText(uint16_t date, uint16_t time);
// FatDateTimeText for the many files of one scan: files of one day share the date's text, which
// is made once; only the clock is written again.
class FatTimeText {
 public:
  void Format(uint16_t date, uint16_t time, std::string& out);

 private:
  uint32_t m_Date = UINT32_MAX;  // the date word whose text m_DateText holds
  char m_DateText[11] = {};      // "yyyy-MM-dd "
};

// Date and time plausibility of an entry found by a formatted sweep (inline: it is asked of
// every entry the sweep meets).
inline bool FatEntryTimesPlausible(const uint8_t* entry) {
  if (entry == nullptr) return false;
  auto timeOk = [](uint16_t t) { return ((t & 0x1F) <= 29) & (((t >> 5) & 0x3F) <= 59) & ((t >> 11) <= 23); };
  auto dateOk = [](uint16_t d) {
    const int month = (d >> 5) & 0x0F;
    return ((d & 0x1F) != 0) & (month >= 1) & (month <= 12) & ((d >> 9) >= 1);
  };
  // Every field is looked at, without a branch for each (a sweep asks this of every entry).
  return timeOk(fatbytes::U16(entry + 14)) & timeOk(fatbytes::U16(entry + 22)) & dateOk(fatbytes::U16(entry + 16)) &
         dateOk(fatbytes::U16(entry + 18)) & dateOk(fatbytes::U16(entry + 24));
}
