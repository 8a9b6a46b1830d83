#pragma once
// The header of an uncompressed 32-bit BMP, its pixels left to the caller (none, or a hole), for
// tests with or without Qt.

#include <cstddef>
#include <cstdint>
#include <vector>

// The 54 bytes before the pixels of a width by height BMP of four bytes a pixel.
inline std::vector<uint8_t> BmpHeader(uint32_t width, uint32_t height) {
  const uint64_t pixels = uint64_t{width} * height * 4;
  std::vector<uint8_t> header(54, 0);
  const auto put32 = [&header](size_t at, uint64_t value) {
    for (size_t i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  header[0] = 'B';
  header[1] = 'M';
  put32(2, 54 + pixels);
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  header[26] = 1;
  header[28] = 32;
  put32(34, pixels);
  return header;
}
