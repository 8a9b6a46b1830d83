#pragma once

// What the text handler and the text modules share: which bytes count as text, how UTF-8 is
// folded onto one Latin byte per character, and how a folded text is classified.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// A byte of printable ASCII or of the chosen Windows-1252 letters and marks.
bool text_char_ok(uint8_t c);
// Leading bytes of bytes[0, n) that read as text (UTF-8 sequences counted whole).
size_t text_span_length(const uint8_t* bytes, size_t n);
// Folds at most n input bytes into out (room for n + 1 bytes): one byte per character, ASCII
// lowered, UTF-8 mapped onto Windows-1252; stops at NUL or at the first character that is not
// text. out is NUL-terminated. Gives the number of input bytes converted.
size_t UTF2Lat(uint8_t* out, const uint8_t* in, size_t n);
// UTF2Lat(out, in, n) >= wanted, found without folding the rest: a few byte looks where most
// bytes are not text.
bool FoldsAtLeast(const uint8_t* in, size_t n, size_t wanted);
// "[", at least three letters, digits or blanks, "]".
bool ini_section_test(std::string_view folded);
// First position of needle in haystack, or none.
std::optional<size_t> find_bytes(std::string_view haystack, std::string_view needle);
// The start of bytes[0, n) equals prefix, ASCII case ignored.
bool starts_with_nocase(const uint8_t* bytes, size_t n, std::string_view prefix);

// An opening that names a kind of text: its bytes and the extension it gives.
struct text_opening {
  std::string_view bytes;
  const char* extension;
};

// The first opening, in table order, that bytes[0, n) begin with, or null.
const text_opening* FirstOpening(std::span<const text_opening> table, const uint8_t* bytes, size_t n);
// The batch, ASP, VB-form or vCard opening the text begins with (case ignored), or null. A zero
// byte right after it declines the text.
const text_opening* NamedPrefix(const uint8_t* bytes, size_t n);

// Which rule set decides the kind of a generic text.
enum class TextRules { kHandler, kModule };

// The extension for a folded text (a string literal), or none when it does not look like text.
// raw: the bytes the
// text was folded from (as many as the caller holds).
std::optional<std::string_view> ClassifyFoldedText(std::string_view folded, std::string_view raw, TextRules rules);

// The extension an interpreter line ("#!...") names, or none. line: the bytes after "#!".
std::optional<std::string_view> InterpreterExtension(std::string_view line, TextRules rules);

// Up to ten leading digits, a line feed and a mail header: an Apple Mail message, whose size
// (the count, its digits and the line feed) is given.
std::optional<uint64_t> AppleMailSize(const uint8_t* bytes, size_t n);
