#include "TextShared.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {
constexpr std::array<bool, 256> MakeTextTable() {
  std::array<bool, 256> ok{};
  for (int c : {0x08, 0x09, 0x0A, 0x0D, 0x80, 0x92, 0x99, 0x9C, 0xA0, 0xA1, 0xA2, 0xA3, 0xA7, 0xA8, 0xA9, 0xAB, 0xAE,
                0xB0, 0xB4, 0xB7, 0xBB, 0xC0, 0xC7, 0xC9, 0xD6, 0xD7, 0xD9, 0xDF, 0xED, 0xEE, 0xEF, 0xF4, 0xF6})
    ok[static_cast<size_t>(c)] = true;
  for (int c = 0x20; c <= 0x7E; ++c) ok[static_cast<size_t>(c)] = true;
  for (int c = 0x82; c <= 0x8D; ++c) ok[static_cast<size_t>(c)] = true;
  for (int c = 0x93; c <= 0x98; ++c) ok[static_cast<size_t>(c)] = true;
  for (int c = 0xE0; c <= 0xE4; ++c) ok[static_cast<size_t>(c)] = true;
  for (int c = 0xE6; c <= 0xEB; ++c) ok[static_cast<size_t>(c)] = true;
  for (int c = 0xF8; c <= 0xFC; ++c) ok[static_cast<size_t>(c)] = true;
  return ok;
}
constexpr std::array<bool, 256> kTextChar = MakeTextTable();

// Bytes no character of a text holds: not text on their own (ASCII lowered), and neither a
// continuation nor the lead of a sequence.
constexpr std::array<uint8_t, 256> MakeNeverTextTable() {
  std::array<uint8_t, 256> never{};
  for (int c = 0; c < 256; ++c) {
    const int lowered = c >= 'A' && c <= 'Z' ? c + 32 : c;
    never[static_cast<size_t>(c)] = !kTextChar[static_cast<size_t>(lowered)] && !(c >= 0x80 && c <= 0xEF);
  }
  return never;
}
constexpr std::array<uint8_t, 256> kNeverText = MakeNeverTextTable();

bool IsContinuation(uint8_t c) { return c >= 0x80 && c <= 0xBF; }
uint8_t Lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }
bool IsAlnum(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

uint8_t FoldTwo(uint8_t lead, uint8_t next) {
  switch (lead) {
    case 0xC2:
      return next == 0xA0 ? 0x20 : static_cast<uint8_t>((next & 0x3F) | 0x80);
    case 0xC3:
      return next == 0xB3 ? 0xA2 : static_cast<uint8_t>(next | 0xC0);
    case 0xC5:
      switch (next) {
        case 0x92:
          return 0x8C;
        case 0x93:
          return 0x9C;
        case 0xA0:
          return 0x8A;
        case 0xA1:
          return 0x9A;
        case 0xB8:
          return 0x8F;
        case 0xBD:
          return 0x8E;
        case 0xBE:
          return 0x9E;
        default:
          return 0;
      }
    case 0xC6:
      return next == 0x92 ? 0x83 : 0;
    case 0xCB:
      return next == 0x86 ? 0x88 : next == 0x9C ? 0x98 : 0;
    default:
      return 0;
  }
}

uint8_t FoldThree(uint8_t lead, uint8_t second, uint8_t third) {
  if (lead != 0xE2) return 0;
  if (second == 0x82) return third == 0xAC ? 0x80 : 0;
  if (second == 0x84) return third == 0xA2 ? 0x99 : 0;
  if (second != 0x80) return 0;
  switch (third) {
    case 0x93:
      return 0x96;
    case 0x94:
      return 0x97;
    case 0x98:
      return 0x91;
    case 0x99:
      return 0x27;
    case 0x9A:
      return 0x82;
    case 0x9C:
      return 0x93;
    case 0x9D:
      return 0x94;
    case 0x9E:
      return 0x84;
    case 0xA0:
      return 0x86;
    case 0xA1:
      return 0x87;
    case 0xA2:
      return 0x95;
    case 0xA6:
      return 0x85;
    case 0xB0:
      return 0x89;
    case 0xB9:
      return 0x8B;
    case 0xBA:
      return 0x9B;
    default:
      return 0;
  }
}

// The character at in[i] (i < n, in[i] not NUL) folded onto one byte, and its width in input
// bytes; 0 when it is not text and the text ends before it.
size_t FoldCharacter(const uint8_t* in, size_t i, size_t n, uint8_t& folded) {
  const uint8_t c = in[i];
  size_t width = 1;
  if (c >= 0xE0 && c <= 0xEF && n - i >= 3 && IsContinuation(in[i + 1]) && IsContinuation(in[i + 2])) {
    folded = FoldThree(c, in[i + 1], in[i + 2]);
    width = 3;
  } else if (c >= 0xC0 && c <= 0xDF && n - i >= 2 && IsContinuation(in[i + 1])) {
    folded = FoldTwo(c, in[i + 1]);
    width = 2;
  } else {
    folded = Lower(c);
  }
  return folded == 0 || !kTextChar[folded] ? 0 : width;
}

const text_opening kNamedPrefixes[] = {
    {"@echo off", "bat"},
    {"<%@ language=\"vbscript", "asp"},
    {"version 4.00\r\nbegin", "vb"},
    {"begin:vcard", "vcf"},
};

bool Contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

// Every line that ends with a line feed holds as many ";" as the first, which holds some, over
// at least ten lines.
bool IsCsv(std::string_view folded) {
  size_t reference = 0;
  size_t count = 0;
  size_t lines = 0;
  for (char c : folded) {
    if (c == ';') ++count;
    if (c != '\n') continue;
    if (lines == 0) reference = count;
    if (count != reference) return false;
    ++lines;
    count = 0;
  }
  return reference >= 1 && lines >= 10;
}

// Occurrences of a line feed followed by six blanks (a Fortran continuation layout).
size_t FortranLines(std::string_view folded) {
  size_t lines = 0;
  for (size_t at = 0; (at = folded.find("\n      ", at)) != std::string_view::npos; ++at) ++lines;
  return lines;
}

// Chance that two bytes drawn from the text are equal.
double CoincidenceIndex(std::string_view folded) {
  if (folded.size() < 2) return 1.0;
  std::array<uint64_t, 256> counts{};
  for (char c : folded) ++counts[static_cast<uint8_t>(c)];
  double sum = 0;
  for (uint64_t n : counts) sum += static_cast<double>(n) * static_cast<double>(n > 0 ? n - 1 : 0);
  const double l = static_cast<double>(folded.size());
  return sum / l / (l - 1);
}
}  // namespace

bool text_char_ok(uint8_t c) { return kTextChar[c]; }

size_t text_span_length(const uint8_t* bytes, size_t n) {
  size_t i = 0;
  while (i < n) {
    const uint8_t c = bytes[i];
    if (c == 0x00 || c == 0xC0 || c == 0xC1 || c == 0xF7 || c >= 0xFD) break;
    const size_t left = n - i;
    if (c >= 0xE0 && c <= 0xEF && (left < 3 || (IsContinuation(bytes[i + 1]) && IsContinuation(bytes[i + 2])))) {
      i += 3;
    } else if (c >= 0xC0 && c <= 0xDF && (left < 2 || IsContinuation(bytes[i + 1]))) {
      i += 2;
    } else {
      if ((c < 0x20 && c != 0x08 && c != 0x09 && c != 0x0A && c != 0x0D && c != 0x0E && c != 0x0F) || c == 0x7F) break;
      i += 1;
    }
  }
  return std::min(i, n);
}

size_t UTF2Lat(uint8_t* out, const uint8_t* in, size_t n) {
  size_t i = 0;
  size_t o = 0;
  while (i < n && o < n && in[i] != 0) {
    uint8_t folded = 0;
    const size_t width = FoldCharacter(in, i, n, folded);
    if (width == 0) break;
    out[o++] = folded;
    i += width;
  }
  out[o] = 0;
  return i;
}

bool FoldsAtLeast(const uint8_t* in, size_t n, size_t wanted) {
  // UTF2Lat converts no more than n bytes, and every byte it converts is part of a character:
  // one byte that is never part of one refuses at once, with no branch per byte.
  if (n < wanted) return false;
  uint8_t never = 0;
  for (size_t k = 0; k < wanted; ++k) never |= kNeverText[in[k]];
  if (never != 0) return false;
  // The walk of UTF2Lat, stopped as soon as it has converted enough.
  size_t i = 0;
  while (i < wanted && i < n && in[i] != 0) {
    uint8_t folded = 0;
    const size_t width = FoldCharacter(in, i, n, folded);
    if (width == 0) break;
    i += width;
  }
  return i >= wanted;
}

bool ini_section_test(std::string_view folded) {
  if (folded.empty() || folded[0] != '[') return false;
  size_t inside = 0;
  for (size_t i = 1; i < folded.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(folded[i]);
    if (c == ']') return inside >= 3;
    if (!IsAlnum(c) && c != ' ' && c != '\t') return false;
    ++inside;
  }
  return false;
}

std::optional<size_t> find_bytes(std::string_view haystack, std::string_view needle) {
  if (haystack.size() < needle.size()) return std::nullopt;
  const size_t at = haystack.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

bool starts_with_nocase(const uint8_t* bytes, size_t n, std::string_view prefix) {
  if (n < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(bytes[i]) != Lower(static_cast<uint8_t>(prefix[i]))) return false;
  return true;
}

const text_opening* FirstOpening(std::span<const text_opening> table, const uint8_t* bytes, size_t n) {
  for (const text_opening& row : table)
    if (n >= row.bytes.size() && std::memcmp(bytes, row.bytes.data(), row.bytes.size()) == 0) return &row;
  return nullptr;
}

const text_opening* NamedPrefix(const uint8_t* bytes, size_t n) {
  for (const text_opening& row : kNamedPrefixes)
    if (starts_with_nocase(bytes, n, row.bytes)) return &row;
  return nullptr;
}

std::optional<std::string_view> InterpreterExtension(std::string_view line, TextRules rules) {
  const size_t end = line.find('\n');
  if (end != std::string_view::npos) line = line.substr(0, end);
  std::optional<std::string_view> ext;
  const bool perl = Contains(line, "perl");
  const bool python = Contains(line, "python");
  const bool ruby = Contains(line, "ruby");
  if (rules == TextRules::kModule) {
    if (perl) return "pl";
    if (python) return "py";
    if (ruby) return "rb";
    return std::nullopt;
  }
  // The handler tries them in turn, a later one winning.
  if (perl) ext = "pl";
  if (python) ext = "py";
  if (ruby) ext = "rb";
  return ext;
}

std::optional<uint64_t> AppleMailSize(const uint8_t* bytes, size_t n) {
  uint64_t value = 0;
  size_t digits = 0;
  while (digits < 10 && digits < n && bytes[digits] >= '0' && bytes[digits] <= '9')
    value = value * 10 + (bytes[digits++] - '0');
  if (digits == 0 || digits >= n || bytes[digits] != '\n') return std::nullopt;
  const uint8_t* rest = bytes + digits + 1;
  const size_t left = n - digits - 1;
  const auto begins = [&](std::string_view s) {
    return left >= s.size() && std::memcmp(rest, s.data(), s.size()) == 0;
  };
  if (!begins("Return-Path: ") && !begins("Received: from")) return std::nullopt;
  return value + digits + 1;
}

std::optional<std::string_view> ClassifyFoldedText(std::string_view folded, std::string_view raw, TextRules rules) {
  const bool module = rules == TextRules::kModule;
  const size_t l = folded.size();
  std::optional<std::string_view> ext;
  const double ind = CoincidenceIndex(folded);
  if (Contains(folded, "[autorun]")) {
    ext = "inf";
  } else if (!raw.empty() && raw[0] == '[' && l > 50 && ini_section_test(folded)) {
    ext = "ini";
  } else if (Contains(folded, "<?php")) {
    ext = "php";
  } else if (IsCsv(folded)) {
    ext = "csv";
  } else if (Contains(folded, "\\begin{")) {
    ext = "tex";
  } else if (Contains(folded, "#include")) {
    ext = "c";
  } else if (l > 20 && (Contains(folded, "<%@") || Contains(folded, "<%="))) {
    ext = "jsp";
  } else if (l > 20 && Contains(folded, "<% ")) {
    ext = "asp";
  } else if (Contains(folded, "<html")) {
    ext = "html";
  } else if (Contains(folded, "private static") || Contains(folded, "public interface")) {
    ext = module ? "jav" : "java";
  } else if (module && Contains(folded, "\nimport (")) {
    ext = "go";
  } else if (module && Contains(folded, "\nimport ")) {
    const std::string_view after = folded.substr(folded.find("\nimport ") + 8);
    const size_t stop = after.find_first_of(std::string_view(";\n\0", 3));
    ext = stop != std::string_view::npos && after[stop] == ';' ? "java" : "py";
  } else if (module ? Contains(folded, "class ") : Contains(folded, "class") && l > 99) {
    ext = module ? "jav" : "java";
  } else if (FortranLines(folded) > 10 && ind < 0.9 && Contains(folded, "integer")) {
    ext = "f";
  } else if (module && Contains(folded, "\\score {")) {
    ext = "ly";
  } else if (Contains(folded, "/*") && l > 50) {
    ext = "h";
  } else if ((module && l < 100) || ind < 0.03 || ind > 0.9) {
    return std::nullopt;
  } else {
    ext = folded.size() >= 2 && folded[0] == '{' && folded[1] == '"' ? "json" : "txt";
  }
  if (*ext == "txt" && (Contains(folded, "<br>") || Contains(folded, "<p>"))) ext = "html";
  return ext;
}
