#pragma once

#include <cstddef>
#include <cstdint>

// Unsigned numbers of up to 8 bytes stored in either byte order.
inline uint64_t LoadBe(const uint8_t* p, size_t bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes; ++i) value = value << 8 | p[i];
  return value;
}

inline uint64_t LoadLe(const uint8_t* p, size_t bytes) {
  uint64_t value = 0;
  for (size_t i = bytes; i > 0; --i) value = value << 8 | p[i - 1];
  return value;
}
