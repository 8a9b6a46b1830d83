#pragma once
// Wide text of the volume readers and scanners: one char32_t per Unicode
// character. Every coder here works on explicit encodings and never reads or
// changes the process locale, so conversions on several threads cannot
// disturb each other. A wide text ends at its first U+0000 when it holds one.
// "/" is the only path separator.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// ---- explicit coders ----

// A Unicode scalar value: at most U+10FFFF and not a surrogate.
bool IsUnicodeScalar(char32_t c);

// Strict UTF-8: overlong forms, surrogates, values past U+10FFFF and cut
// sequences fail (answer false, `out` undefined).
bool DecodeUtf8(std::string_view bytes, std::u32string& out);
// Fails on anything that is not a scalar value.
bool EncodeUtf8(std::u32string_view text, std::string& out);

// UTF-16 as it is found on disks: an unpaired surrogate becomes U+FFFD.
std::u32string DecodeUtf16(std::u16string_view units);
// UTF-8 of the text DecodeUtf16 makes of `units`, written over `out` without the wide text in
// between; answers its characters.
size_t Utf16ToUtf8(std::u16string_view units, std::string& out);
// The same from `unitCount` little-endian units at `bytes`.
std::u32string DecodeUtf16Le(const uint8_t* bytes, size_t unitCount);
// The same written over `out`, whose room is kept.
void DecodeUtf16Le(const uint8_t* bytes, size_t unitCount, std::u32string& out);
// getStringFromWChar of the text DecodeUtf16Le makes of `unitCount` little-endian units at
// `bytes` (so up to its first U+0000), written over `out` without the wide text in between.
void Utf16LeToUtf8(const uint8_t* bytes, size_t unitCount, std::string& out);
// Non-scalar values become U+FFFD.
std::u16string EncodeUtf16(std::u32string_view text);

// 8.3 short names: code page 437 (the FAT default of DOS and of Linux's vfat),
// bytes 0-127 as ASCII, 128-255 through the code page's table.
std::u32string DecodeCodePage437(std::string_view bytes);
// The character of one byte of code page 437.
char32_t CodePage437Character(unsigned char byte);

// ---- the service's text helpers ----

// Narrow 8.3-name bytes, up to the first zero byte, decoded as code page 437.
std::u32string s2ws(std::string_view narrow);
// UTF-8 of s2ws(narrow), written over `out` without the wide text in between; answers its
// characters.
size_t s2utf8(std::string_view narrow, std::string& out);

// UTF-8 of a wide text; nullopt when it holds a value that is not a scalar.
std::optional<std::string> w2a(std::u32string_view wide);
// UTF-8 into `buffer`: whole characters only, at most `capacity` bytes, a zero
// byte after them when room is left. Answers the bytes written (zero not
// counted), or -1 for a non-scalar value or a null buffer.
int64_t w2a(std::u32string_view wide, char* buffer, size_t capacity);

// Longest path component GetPathName hands out, in units.
inline constexpr size_t kPathComponentMax = 256;

// Takes the next component from `cursor`: the first unit always, then units up
// to the end, the next "/" or kPathComponentMax units; then moves the cursor
// past the units taken and every "/" after them. Answers the units taken
// (0 with an empty component at the end of the text). "a/b//c" gives a, b, c.
size_t GetPathName(std::u32string_view& cursor, std::u32string& component);

// The text after the last "/" (empty when the text ends with "/"); nullopt
// when there is no "/".
std::optional<std::u32string_view> PathFindFileName(std::u32string_view text);

// UTF-8 of a wide text; empty when it holds a value that is not a scalar.
std::string getStringFromWChar(std::u32string_view wide);
// The same written over `out`, whose room is kept.
void getStringFromWChar(std::u32string_view wide, std::string& out);

// Wide text of UTF-8; empty for malformed UTF-8.
std::u32string getWStringFromString(std::string_view text);
