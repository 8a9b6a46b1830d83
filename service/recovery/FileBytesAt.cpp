/*
 * Serves reads at any offset of a file from one kept block, fetching another only when the wanted
 * byte lies outside it.
 */
#include "FileBytesAt.h"

#include <algorithm>
#include <memory>
#include <vector>

FileBytesAt KeepingLastBlock(uint64_t size, uint64_t blockBytes,
                             std::function<bool(uint64_t index, uint8_t* into)> readBlock) {
  if (blockBytes == 0) return {};
  struct Held {
    std::vector<uint8_t> bytes;
    uint64_t index = UINT64_MAX;
  };
  // Shared, so copies of the returned function use the same block; they must not run at once on
  // two threads.
  auto held = std::make_shared<Held>();
  held->bytes.resize(static_cast<size_t>(blockBytes));
  return [size, blockBytes, held, read = std::move(readBlock)](uint64_t offset, uint8_t* into,
                                                               uint64_t length) -> uint64_t {
    uint64_t done = 0;
    while (done < length && offset < size && done < size - offset) {
      const uint64_t at = offset + done;
      const uint64_t index = at / blockBytes, within = at % blockBytes;
      if (index != held->index) {
        // Forgotten before the read, because a failed one may leave the buffer half overwritten.
        held->index = UINT64_MAX;
        if (!read(index, held->bytes.data())) break;
        held->index = index;
      }
      // With 65536-byte blocks, 1000 bytes from offset 65000 are copied as 536 and then 464.
      const uint64_t count = std::min({blockBytes - within, length - done, size - at});
      std::copy_n(held->bytes.begin() + static_cast<ptrdiff_t>(within), count, into + done);
      done += count;
    }
    return done;
  };
}
