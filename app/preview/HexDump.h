#pragma once
// The hexadecimal dump of the first bytes of a block: rows of 16 bytes with their offset, their
// digits in groups of four bytes and their text.

#include "PreviewImageCodec.h"

#include <cstddef>
#include <string>
#include <vector>

namespace hex_dump {

constexpr size_t kShownBytes = 1920;
constexpr size_t kRowBytes = 16;

// One entry per row: 32 upper-case digits (the last may be shorter); at most kShownBytes bytes.
std::vector<std::string> HexRows(const PreviewBytes& bytes);

// The row's byte offset in decimal, eight digits with leading zeros.
std::string LineText(size_t row);
// One blank after every pair, a second one after every fourth pair.
std::string HexText(const std::string& digits);
// The row's bytes as 7-bit text with NUL shown as "."; empty when a byte is above 127 or the
// digits do not spell bytes.
std::string DataText(const std::string& digits);

}  // namespace hex_dump
