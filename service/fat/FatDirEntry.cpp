#include "FatDirEntry.h"

#include <cstring>
#include <iterator>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// How a long-name part's 13 units go on: all of them belong to the name, the name ends at one of
// them (0x0000 after the last character, or 0xFFFF padding), or a unit before that end is not
// ASCII.
enum class PartKind { Full, Ends, NotAscii };

// The part's kind and the units of the name it holds.
PartKind ReadPart(const uint8_t* e, size_t& units) {
  auto endsName = [](uint16_t c) { return c == 0x0000 || c == 0xFFFF; };
#if defined(__SSE2__)
  // Units 0-4 lie at bytes 1-10, units 5-10 at bytes 14-25 and unit 11 at bytes 28-29: two loads
  // inside the entry hold them as 16-bit lanes (a's lanes 0-4, b's lanes 0-5 and 7). A lane is
  // plain when it holds a character from 1 to 0x7F; the first lane that is not says how it goes.
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + 1));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + 14));
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_cmpeq_epi16(zero, zero);
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zeroA = _mm_cmpeq_epi16(a, zero);
  const __m128i zeroB = _mm_cmpeq_epi16(b, zero);
  const __m128i plainA = _mm_andnot_si128(zeroA, _mm_cmpeq_epi16(_mm_and_si128(a, high), zero));
  const __m128i plainB = _mm_andnot_si128(zeroB, _mm_cmpeq_epi16(_mm_and_si128(b, high), zero));
  // One bit per lane, a's lanes first.
  auto laneBits = [](__m128i x, __m128i y) { return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(x, y))); };
  constexpr unsigned kUnitLanes = 0xBF1Fu;  // bit 8k + j: lane j of a (k = 0) or of b (k = 1)
  const unsigned notPlain = ~laneBits(plainA, plainB) & kUnitLanes;
  if (notPlain != 0) {
    const unsigned ends =
        laneBits(_mm_or_si128(zeroA, _mm_cmpeq_epi16(a, ones)), _mm_or_si128(zeroB, _mm_cmpeq_epi16(b, ones)));
    // The units before each lane.
    static constexpr uint8_t kUnitsBefore[16] = {0, 1, 2, 3, 4, 0, 0, 0, 5, 6, 7, 8, 9, 10, 0, 11};
    const unsigned lane = static_cast<unsigned>(__builtin_ctz(notPlain));
    units = kUnitsBefore[lane];
    return (ends >> lane) & 1u ? PartKind::Ends : PartKind::NotAscii;
  }
  units = 12;
  const uint16_t last = fatbytes::U16(e + 30);
#else
  for (units = 0; units < 12; ++units) {
    const uint16_t c = fatbytes::U16(e + kCharOffsets[units]);
    if (endsName(c)) return PartKind::Ends;
    if (c >= 0x80) return PartKind::NotAscii;
  }
  const uint16_t last = fatbytes::U16(e + kCharOffsets[12]);
#endif
  if (endsName(last)) return PartKind::Ends;
  if (last >= 0x80) return PartKind::NotAscii;
  units = 13;
  return PartKind::Full;
}

// The low bytes of a long-name part's first `units` units, at `out`.
void WritePartBytes(const uint8_t* e, size_t units, char* out) {
#if defined(__SSE2__)
  if (units == std::size(kCharOffsets)) {
    // Each 16-bit lane packed into a byte: units 0-4 land on bytes 0-4 and units 5-10 on bytes
    // 8-13, so two overlapping 8-byte stores place them; units 11 and 12 are copied alone.
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + 1));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + 14));
    const __m128i packed = _mm_packus_epi16(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 5), _mm_srli_si128(packed, 8));
    out[11] = static_cast<char>(e[28]);
    out[12] = static_cast<char>(e[30]);
    return;
  }
#endif
  // The name's last part: its units copied without a loop, the last one first.
  switch (units) {
    case 13:
      out[12] = static_cast<char>(e[30]);
      [[fallthrough]];
    case 12:
      out[11] = static_cast<char>(e[28]);
      [[fallthrough]];
    case 11:
      out[10] = static_cast<char>(e[24]);
      [[fallthrough]];
    case 10:
      out[9] = static_cast<char>(e[22]);
      [[fallthrough]];
    case 9:
      out[8] = static_cast<char>(e[20]);
      [[fallthrough]];
    case 8:
      out[7] = static_cast<char>(e[18]);
      [[fallthrough]];
    case 7:
      out[6] = static_cast<char>(e[16]);
      [[fallthrough]];
    case 6:
      out[5] = static_cast<char>(e[14]);
      [[fallthrough]];
    case 5:
      out[4] = static_cast<char>(e[9]);
      [[fallthrough]];
    case 4:
      out[3] = static_cast<char>(e[7]);
      [[fallthrough]];
    case 3:
      out[2] = static_cast<char>(e[5]);
      [[fallthrough]];
    case 2:
      out[1] = static_cast<char>(e[3]);
      [[fallthrough]];
    case 1:
      out[0] = static_cast<char>(e[1]);
      [[fallthrough]];
    default:
      break;
  }
}

}  // namespace

bool FatLongPartHoldsNameEnd(const uint8_t* entry) {
  for (size_t off : kCharOffsets) {
    const uint16_t c = fatbytes::U16(entry + off);
    if (c == 0x0000 || c == 0xFFFF) return true;
  }
  return false;
}

size_t FatLongFileNameUtf8(const uint8_t* entries, size_t count, std::string& out) {
  // Most names are ASCII: their parts are looked at first, and their bytes then written in place
  // (a copy of bytes just written one by one would wait for them). Any other name is gathered as
  // units and encoded.
  if (entries == nullptr) count = 0;
  auto partAt = [&](size_t part) { return entries + (count - 1 - part) * fatdir::kEntrySize; };
  size_t length = 0;
  size_t parts = 0;
  size_t lastUnits = 0;
  while (parts < kMaxLongParts && parts < count && fatdir::Attr(partAt(parts)) == fatdir::kAttrLongName) {
    const PartKind kind = ReadPart(partAt(parts), lastUnits);
    if (kind == PartKind::NotAscii) {
      char16_t wide[kMaxLongParts * std::size(kCharOffsets)];
      return Utf16ToUtf8(std::u16string_view(wide, LongNameUnits(entries, count, wide)), out);
    }
    length += lastUnits;
    ++parts;
    if (kind == PartKind::Ends) break;
  }
  out.resize(length);
  char* text = out.data();
  for (size_t part = 0; part < parts; ++part) {
    const size_t units = part + 1 < parts ? std::size(kCharOffsets) : lastUnits;
    WritePartBytes(partAt(part), units, text + part * std::size(kCharOffsets));
  }
  return length;
}

namespace {

// FatShortFileName's bytes into `name` (room for 12); answers their number.
size_t ShortNameBytes(const uint8_t* entry, FatShortNameRule rule, char* name) {
  size_t length = 0;
  // Byte 12 tells when the system stored a base or an extension that was all lower case.
  auto cut = [name, &length](const uint8_t* p, size_t n, bool lower) {
    for (size_t i = 0; i < n && p[i] != ' '; ++i) {
      const char c = static_cast<char>(p[i]);
      name[length++] = lower && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
  };
  cut(entry, 8, entry[12] & kLowerCaseBase);
  const uint8_t attr = fatdir::Attr(entry);
  const bool directory = attr & fatdir::kAttrDirectory;
  // The dot only stands before an extension: a name stored without one has none.
  if ((!directory || (rule == FatShortNameRule::FAT32 && attr == fatdir::kAttrDirectory)) && entry[8] != ' ') {
    name[length++] = '.';
    cut(entry + 8, 3, entry[12] & kLowerCaseExtension);
  }
  if (length > 0 && static_cast<uint8_t>(name[0]) == fatdir::kDeleted) name[0] = '_';
  return length;
}

}  // namespace

std::string FatShortFileName(const uint8_t* entry, FatShortNameRule rule) {
  char name[12];  // base, dot, extension
  return std::string(name, ShortNameBytes(entry, rule, name));
}

size_t FatShortFileNameUtf8(const uint8_t* entry, FatShortNameRule rule, std::string& out) {
  // Built in place: most 8.3 names are plain ASCII, whose bytes are their UTF-8.
  out.resize(12);
  char* name = out.data();
  const size_t length = ShortNameBytes(entry, rule, name);
  bool plain = true;  // every byte from 1 to 0x7F
  for (size_t i = 0; i < length; ++i) plain &= static_cast<unsigned char>(name[i] - 1) < 0x7F;
  if (plain) {
    out.resize(length);
    return length;
  }
  // Code page 437 beyond ASCII, or a zero byte that ends the text.
  char copy[12];
  std::memcpy(copy, name, length);
  return s2utf8(std::string_view(copy, length), out);
}

namespace {

// Bytes an 8.3 name never holds, one bit each: the control bytes and " * + , . / : ; < = > ? [ \ ] |.
constexpr uint64_t kBadBelow64 = 0xFC00DC04FFFFFFFFull;
constexpr uint64_t kBad64To127 =
    (1ull << (0x5B - 64)) | (1ull << (0x5C - 64)) | (1ull << (0x5D - 64)) | (1ull << (0x7C - 64));

bool ShortNameByteValid(uint8_t c) {
  if (c < 64) return ((kBadBelow64 >> c) & 1u) == 0;
  if (c < 128) return ((kBad64To127 >> (c - 64)) & 1u) == 0;
  return true;
}

// A part of the name (base or extension): valid bytes, spaces only at its end.
bool ShortNamePartValid(const uint8_t* p, size_t n) {
  bool padding = false;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == ' ') {
      padding = true;
    } else if (padding || !ShortNameByteValid(p[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool FatShortNameBytesValid(const uint8_t* entry) {
  const uint8_t first = entry[0];
  if (first == ' ') return false;
  if (first != 0x05 && first != fatdir::kDeleted && !ShortNameByteValid(first)) return false;
  return ShortNamePartValid(entry + 1, 7) && ShortNamePartValid(entry + 8, 3);
}

namespace {
int FatYear(uint16_t date) { return (date >> 9) + 1980; }  // 1980 to 2107
int FatMonth(uint16_t date) { return (date >> 5) & 0x0F; }
int FatDay(uint16_t date) { return date & 0x1F; }
int FatHour(uint16_t time) { return time >> 11; }
int FatMinute(uint16_t time) { return (time >> 5) & 0x3F; }
}  // namespace

std::string FatDateTimeText(uint16_t date, uint16_t time) {
  // The records have always shown whole minutes (seconds "00").
  std::string text;
  WriteRecordTime(FatYear(date), FatMonth(date), FatDay(date), FatHour(time), FatMinute(time), 0, text);
  return text;
}

void FatTimeText::Format(uint16_t date, uint16_t time, std::string& out) {
  if (date != m_Date) {
    WriteRecordDate(m_DateText, FatYear(date), FatMonth(date), FatDay(date));
    m_Date = date;
  }
  // Written in place: a copy of bytes just written one at a time would wait for them.
  out.resize(kRecordTimeLength);
  char* text = out.data();
  std::memcpy(text, m_DateText, sizeof m_DateText);
  WriteRecordClock(text + sizeof m_DateText, FatHour(time), FatMinute(time), 0);
}
