#include "WideText.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// A wide text ends at its first zero unit.
std::u32string_view UpToZero(std::u32string_view text) {
  const size_t zero = text.find(U'\0');
  return zero == std::u32string_view::npos ? text : text.substr(0, zero);
}

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// UTF-8 bytes of one scalar value into `out`; answers their number (1 to 4).
size_t EncodeOne(char32_t c, char out[4]) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

}  // namespace

bool IsUnicodeScalar(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

bool DecodeUtf8(std::string_view bytes, std::u32string& out) {
  out.clear();
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out += static_cast<char32_t>(lead);
      ++i;
      continue;
    }
    size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
      return false;
    }
    if (length > bytes.size() - i) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    if (value < smallest || !IsUnicodeScalar(value)) return false;
    out += value;
    i += length;
  }
  return true;
}

// Names are encoded once per found file: a name of up to this many characters is written on the
// stack and copied once into the kept room of `out`; appending byte by byte, or zeroing room for
// the longest form first, would cost more than the rest of the record.
constexpr size_t kStackCharacters = 256;

bool EncodeUtf8(std::u32string_view text, std::string& out) {
  char stack[kStackCharacters * 4];
  std::string heap;
  char* begin = stack;
  if (text.size() > kStackCharacters) {
    heap.resize(text.size() * 4);
    begin = heap.data();
  }
  char* at = begin;
  for (const char32_t c : text) {
    if (c < 0x80) {
      *at++ = static_cast<char>(c);
      continue;
    }
    if (!IsUnicodeScalar(c)) return false;
    at += EncodeOne(c, at);
  }
  out.assign(begin, static_cast<size_t>(at - begin));
  return true;
}

namespace {

// Each character of `count` UTF-16 units (unit i being unitAt(i)) handed to `put`: a surrogate
// pair joined, a lone surrogate as U+FFFD.
template <class UnitAt, class Put>
void ForEachUtf16Character(UnitAt unitAt, size_t count, Put put) {
  for (size_t i = 0; i < count; ++i) {
    const char32_t unit = unitAt(i);
    if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(unitAt(i + 1))) {
      put(0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(unitAt(i + 1)) - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      put(kReplacement);
    } else {
      put(unit);
    }
  }
}

// Unit i of little-endian UTF-16 bytes.
auto LittleEndianUnits(const uint8_t* bytes) {
  return [bytes](size_t i) { return static_cast<char32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };
}

}  // namespace

std::u32string DecodeUtf16(std::u16string_view units) {
  std::u32string out;
  out.reserve(units.size());
  ForEachUtf16Character([units](size_t i) { return static_cast<char32_t>(units[i]); }, units.size(),
                        [&out](char32_t c) { out += c; });
  return out;
}

namespace {

// UTF-8 of `count` UTF-16 units, unit i being unitAt(i), written straight into `out` (whose room
// is kept) and cut to what was written; answers its characters.
template <class UnitAt>
size_t EncodeUnitsUtf8(UnitAt unitAt, size_t count, std::string& out) {
  // A unit gives at most three bytes, a surrogate pair four.
  out.resize(count * 3);
  char* const begin = out.data();
  char* at = begin;
  size_t characters = 0;
  ForEachUtf16Character(unitAt, count, [&](char32_t c) {
    at += EncodeOne(c, at);
    ++characters;
  });
  out.resize(static_cast<size_t>(at - begin));
  return characters;
}

}  // namespace

size_t Utf16ToUtf8(std::u16string_view units, std::string& out) {
  // Most names are ASCII: a byte for each unit.
  char16_t ored = 0;
  for (const char16_t u : units) ored |= u;
  if (ored < 0x80) {
    out.resize(units.size());
    char* const text = out.data();
    for (size_t i = 0; i < units.size(); ++i) text[i] = static_cast<char>(units[i]);
    return units.size();
  }
  return EncodeUnitsUtf8([units](size_t i) { return static_cast<char32_t>(units[i]); }, units.size(), out);
}

void Utf16LeToUtf8(const uint8_t* bytes, size_t unitCount, std::string& out) {
  const auto unitAt = LittleEndianUnits(bytes);
  if (bytes == nullptr) unitCount = 0;
  // Most names are ASCII: copied in the same pass that looks for their end.
  char ascii[kStackCharacters];
  size_t units = 0;
  bool plain = unitCount <= kStackCharacters;
  for (; units < unitCount; ++units) {
    const char32_t unit = unitAt(units);
    if (unit == 0) break;
    if (unit >= 0x80) plain = false;
    if (plain) ascii[units] = static_cast<char>(unit);
  }
  if (plain) {
    out.assign(ascii, units);
    return;
  }
  EncodeUnitsUtf8(unitAt, units, out);
}

std::u32string DecodeUtf16Le(const uint8_t* bytes, size_t unitCount) {
  std::u32string out;
  DecodeUtf16Le(bytes, unitCount, out);
  return out;
}

void DecodeUtf16Le(const uint8_t* bytes, size_t unitCount, std::u32string& out) {
  out.clear();
  if (bytes == nullptr) return;
  ForEachUtf16Character(LittleEndianUnits(bytes), unitCount, [&out](char32_t c) { out += c; });
}

std::u16string EncodeUtf16(std::u32string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (!IsUnicodeScalar(c)) c = kReplacement;
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
  }
  return out;
}

std::u32string s2ws(std::string_view narrow) {
  const size_t zero = narrow.find('\0');
  return DecodeCodePage437(zero == std::string_view::npos ? narrow : narrow.substr(0, zero));
}

size_t s2utf8(std::string_view narrow, std::string& out) {
  // The text ends at its first zero byte. Most names are ASCII, whose bytes are their UTF-8.
  size_t length = 0;
  unsigned char ored = 0;
  for (; length < narrow.size() && narrow[length] != '\0'; ++length) ored |= static_cast<unsigned char>(narrow[length]);
  narrow = narrow.substr(0, length);
  if (ored < 0x80) {
    out.assign(narrow);
    return narrow.size();
  }
  // Every character of the code page lies below U+10000: three bytes at most.
  out.resize(narrow.size() * 3);
  char* const begin = out.data();
  char* at = begin;
  for (const char c : narrow) at += EncodeOne(CodePage437Character(static_cast<unsigned char>(c)), at);
  out.resize(static_cast<size_t>(at - begin));
  return narrow.size();
}

std::optional<std::string> w2a(std::u32string_view wide) {
  std::string out;
  if (!EncodeUtf8(UpToZero(wide), out)) return std::nullopt;
  return out;
}

int64_t w2a(std::u32string_view wide, char* buffer, size_t capacity) {
  if (buffer == nullptr) return -1;
  size_t written = 0;
  char bytes[4];
  for (const char32_t c : UpToZero(wide)) {
    if (!IsUnicodeScalar(c)) return -1;
    const size_t length = EncodeOne(c, bytes);
    if (length > capacity - written) break;
    for (size_t k = 0; k < length; ++k) buffer[written++] = bytes[k];
  }
  if (written < capacity) buffer[written] = '\0';
  return static_cast<int64_t>(written);
}

size_t GetPathName(std::u32string_view& cursor, std::u32string& component) {
  component.clear();
  const std::u32string_view text = UpToZero(cursor);
  if (text.empty()) return 0;
  size_t taken = 1;
  while (taken < text.size() && taken < kPathComponentMax && text[taken] != U'/') ++taken;
  component.assign(text.substr(0, taken));
  size_t next = taken;
  while (next < text.size() && text[next] == U'/') ++next;
  cursor.remove_prefix(next);
  return taken;
}

std::optional<std::u32string_view> PathFindFileName(std::u32string_view text) {
  text = UpToZero(text);
  const size_t slash = text.rfind(U'/');
  if (slash == std::u32string_view::npos) return std::nullopt;
  return text.substr(slash + 1);
}

std::string getStringFromWChar(std::u32string_view wide) { return w2a(wide).value_or(std::string()); }

void getStringFromWChar(std::u32string_view wide, std::string& out) {
  if (!EncodeUtf8(UpToZero(wide), out)) out.clear();
}

std::u32string getWStringFromString(std::string_view text) {
  std::u32string out;
  if (!DecodeUtf8(text, out)) return {};
  return out;
}
