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

size_t ReadAheadSource::ReadAt(uint64_t at, uint8_t* out, size_t count) {
  if (at >= Size()) return 0;
  count = static_cast<size_t>(std::min<uint64_t>(count, Size() - at));
  // What one run cannot hold goes straight through.
  if (count > kMostRunBytes - kBlockBytes) return static_cast<size_t>(bytes_.Read(at, out, count));
  size_t done = 0;
  while (done < count) {
    const uint64_t where = at + done;
    if (where < begun_ || where - begun_ >= held_) {
      // A run begun where the last one ended (the looks go on in order) is twice as long.
      const uint64_t start = where - where % kBlockBytes;
      runBytes_ = held_ > 0 && start == begun_ + held_ ? std::min(runBytes_ * 2, kMostRunBytes) : kBlockBytes;
      const uint64_t needed = where + (count - done) - start;
      const uint64_t length = std::min(std::max(runBytes_, needed), Size() - start);
      if (!run_) run_.reset(new uint8_t[kMostRunBytes]);
      begun_ = start;
      held_ = bytes_.ReadAhead(start, run_.get(), needed, length);
      if (where - begun_ >= held_) break;
    }
    const uint64_t within = where - begun_;
    const size_t part = static_cast<size_t>(std::min<uint64_t>(count - done, held_ - within));
    std::memcpy(out + done, run_.get() + within, part);
    done += part;
  }
  return done;
}
