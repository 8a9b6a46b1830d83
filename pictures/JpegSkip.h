#pragma once
// libjpeg's skip over a segment's body for a source that reads at offsets: the bytes already in
// its buffer are passed over there, the rest by moving the offset on, reading nothing.

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace NSImageExpansion {

// Passes over `count` bytes of the input; answers how many of them lie past the buffer.
inline uint64_t SkipJpegInput(jpeg_source_mgr& manager, long count) {
  if (count <= 0) return 0;
  const auto skipped = static_cast<uint64_t>(count);
  if (skipped <= manager.bytes_in_buffer) {
    manager.next_input_byte += skipped;
    manager.bytes_in_buffer -= skipped;
    return 0;
  }
  const uint64_t past = skipped - manager.bytes_in_buffer;
  manager.bytes_in_buffer = 0;
  return past;
}

}  // namespace NSImageExpansion
