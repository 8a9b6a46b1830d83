#pragma once
// A PNG chunk's check value, as PNG's readers check it: for tests that write or change a chunk.

#include <cstddef>
#include <cstdint>

// CRC-32 of a chunk's type and data (`count` bytes from `bytes`).
inline uint32_t PngCrc(const uint8_t* bytes, size_t count) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t k = 0; k < count; ++k) {
    crc ^= bytes[k];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}
