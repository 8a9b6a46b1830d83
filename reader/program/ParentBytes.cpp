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
  const uint64_t block = at - at % kBlockBytes;
  // The run the reads go on from (forwards, or for a decode backwards) is read on; otherwise the
  // one used least long ago is replaced.
  Run* from = nullptr;
  bool back = false;
  for (Run& run : runs_) {
    if (run.held == 0) continue;
    if (run.begun + run.held == block) {
      from = &run;
      back = false;
    } else if (decode_ && run.begun == block + kBlockBytes && !from) {
      from = &run;
      back = true;
    }
  }
  uint64_t start = block;
  uint64_t length = from != nullptr ? std::min(from->length * 2, kMostRunBytes) : kBlockBytes;
  if (back) {
    // The run ends where the one it goes on from begins: the bytes wanted lie at its end, so it is
    // read only when the total holds it whole.
    const uint64_t end = from->begun;
    start = end - std::min(length, end);
    length = end - start;
    if (length > bytes_.LeftAt(start)) {
      back = false;
      from = nullptr;
      start = block;
      length = kBlockBytes;
    }
  }
  Run* replaced = from;
  if (back) {
    // A run read backwards keeps the one it goes on from: a row may lie across both.
    replaced = from == &runs_[0] ? &runs_[1] : &runs_[0];
  } else if (replaced == nullptr) {
    replaced = runs_[0].used <= runs_[1].used ? &runs_[0] : &runs_[1];
  }
  if (!replaced->bytes) replaced->bytes.reset(new uint8_t[kMostRunBytes]);
  replaced->begun = start;
  replaced->length = length;
  if (back) {
    replaced->held = bytes_.Read(start, replaced->bytes.get(), length);
  } else {
    needed += at - start;
    replaced->held =
        bytes_.ReadAhead(start, replaced->bytes.get(), needed, std::min(std::max(length, needed), Size() - start));
  }
  replaced->used = ++uses_;
  // A decode that has read on for a few runs reads on: the next run is asked for now.
  if (decode_ && from != nullptr && replaced->held == length && length >= 4 * kBlockBytes) {
    const uint64_t next = std::min(length * 2, kMostRunBytes);
    if (!back) {
      bytes_.AskAhead(start + length, next);
    } else if (start > 0) {
      bytes_.AskAhead(start - std::min(next, start), std::min(next, start));
    }
  }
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
