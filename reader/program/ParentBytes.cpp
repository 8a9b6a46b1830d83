#include "ParentBytes.h"

#include "ReaderWire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

BlockSource::Block& BlockSource::Holding(uint64_t at) {
  Block* oldest = &blocks_[0];
  for (Block& block : blocks_) {
    if (block.at == at) {
      block.used = ++uses_;
      return block;
    }
    if (block.used < oldest->used) oldest = &block;
  }
  oldest->bytes.resize(kBlockBytes);
  oldest->at = at;
  oldest->held = bytes_.Read(at, oldest->bytes.data(), kBlockBytes);
  oldest->used = ++uses_;
  return *oldest;
}

size_t BlockSource::ReadAt(uint64_t at, uint8_t* out, size_t count) {
  if (at >= Size()) return 0;
  count = static_cast<size_t>(std::min<uint64_t>(count, Size() - at));
  // A large read goes straight through: it would only push the blocks out.
  if (count >= 2 * kBlockBytes) return static_cast<size_t>(bytes_.Read(at, out, count));
  size_t done = 0;
  while (done < count) {
    const uint64_t where = at + done;
    const Block& block = Holding(where - where % kBlockBytes);
    const uint64_t within = where - block.at;
    if (within >= block.held) break;
    const size_t part = static_cast<size_t>(std::min<uint64_t>(count - done, block.held - within));
    std::memcpy(out + done, block.bytes.data() + within, part);
    done += part;
  }
  return done;
}
