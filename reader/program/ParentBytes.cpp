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

const ReadAheadSource::Run* ReadAheadSource::Holding(uint64_t at, uint64_t needed) {
  for (Run& run : runs_) {
    if (at >= run.begun && at - run.begun < run.held) {
      run.used = ++uses_;
      return &run;
    }
  }
  const uint64_t start = at - at % kBlockBytes;
  // The run the looks go on from is read on; otherwise the one used least long ago is replaced.
  Run* replaced = nullptr;
  for (Run& run : runs_)
    if (run.held > 0 && run.begun + run.held == start) replaced = &run;
  uint64_t length = kBlockBytes;
  if (replaced != nullptr) {
    length = std::min(replaced->length * 2, kMostRunBytes);
  } else {
    replaced = runs_[0].used <= runs_[1].used ? &runs_[0] : &runs_[1];
  }
  if (!replaced->bytes) replaced->bytes.reset(new uint8_t[kMostRunBytes]);
  needed += at - start;
  replaced->begun = start;
  replaced->length = length;
  replaced->held =
      bytes_.ReadAhead(start, replaced->bytes.get(), needed, std::min(std::max(length, needed), Size() - start));
  replaced->used = ++uses_;
  return at - start < replaced->held ? replaced : nullptr;
}

size_t ReadAheadSource::ReadAt(uint64_t at, uint8_t* out, size_t count) {
  if (at >= Size()) return 0;
  count = static_cast<size_t>(std::min<uint64_t>(count, Size() - at));
  // What one run cannot hold goes straight through.
  if (count > kMostRunBytes - kBlockBytes) return static_cast<size_t>(bytes_.Read(at, out, count));
  size_t done = 0;
  while (done < count) {
    const uint64_t where = at + done;
    const Run* run = Holding(where, count - done);
    if (run == nullptr) break;
    const uint64_t within = where - run->begun;
    const size_t part = static_cast<size_t>(std::min<uint64_t>(count - done, run->held - within));
    std::memcpy(out + done, run->bytes.get() + within, part);
    done += part;
  }
  return done;
}
