/*
 * Writes integers byte by byte, whatever the machine's own order, and deflates long runs of zeros
 * from one reused slice.
 */
#include "HostileMakers.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

// Overwrites without growing the vector, so `at + count` must not pass its end.
void PutLe(std::vector<uint8_t>& bytes, size_t at, uint64_t value, size_t count) {
  for (size_t k = 0; k < count; ++k) bytes[at + k] = static_cast<uint8_t>(value >> (8 * k));
}

void AppendLe(std::vector<uint8_t>& bytes, uint64_t value, size_t count) {
  for (size_t k = 0; k < count; ++k) bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

void AppendBe(std::vector<uint8_t>& bytes, uint64_t value, size_t count) {
  // Highest byte first: 0xFFC4 in 2 bytes gives FF, C4.
  for (size_t k = count; k-- > 0;) bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

std::vector<uint8_t> DeflatedZeros(uint64_t bytes) {
  static const std::vector<uint8_t> slice(1 << 20, 0);
  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
  std::vector<uint8_t> out;
  uint8_t chunk[1 << 16];
  for (uint64_t left = bytes;;) {
    const uint64_t now = std::min<uint64_t>(left, slice.size());
    stream.next_in = const_cast<uint8_t*>(slice.data());
    stream.avail_in = static_cast<uInt>(now);
    left -= now;
    // Only the last slice finishes the stream; zero `bytes` finishes at once on empty input.
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int status = Z_OK;
    // A full chunk may mean more output is waiting, so deflate runs again until one has room left.
    do {
      stream.next_out = chunk;
      stream.avail_out = sizeof chunk;
      status = deflate(&stream, flush);
      out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    } while (stream.avail_out == 0);
    if (flush == Z_FINISH) {
      if (status != Z_STREAM_END) throw std::runtime_error("deflate");
      break;
    }
  }
  deflateEnd(&stream);
  return out;
}
