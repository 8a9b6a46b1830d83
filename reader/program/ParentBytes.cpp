#include "ParentBytes.h"

#include "ReaderWire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// A parent that went away, or broke the wire, leaves the reader nothing to do.
[[noreturn]] void ParentLost() { _exit(1); }

void ReadWhole(int fd, uint8_t* into, size_t count) {
  while (count > 0) {
    const ssize_t got = read(fd, into, count);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) ParentLost();
    into += got;
    count -= static_cast<size_t>(got);
  }
}

}  // namespace

void ReceiveFromParent(int socket, uint8_t* into, size_t count) { ReadWhole(socket, into, count); }

void SendToParent(int socket, const uint8_t* from, size_t count) {
  while (count > 0) {
    const ssize_t sent = send(socket, from, count, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) ParentLost();
    from += sent;
    count -= static_cast<size_t>(sent);
  }
}

uint64_t ParentBytes::Read(uint64_t offset, uint8_t* into, uint64_t length) {
  uint64_t done = 0;
  while (done < length && offset + done < size_) {
    // The parent answers nothing past the total: what it would cut is known here already.
    const uint64_t wanted = std::min(length - done, size_ - (offset + done));
    const uint64_t left = mostReadBytes_ - std::min(readBytes_, mostReadBytes_);
    if (wanted > left) cutByTotal_ = true;
    if (left == 0) break;
    const uint32_t ask =
        static_cast<uint32_t>(std::min<uint64_t>({wanted, left, uint64_t{reader_wire::kMostReadLength}}));
    uint8_t request[reader_wire::kReadRequestBytes];
    reader_wire::EncodeRequest({offset + done, ask}, request);
    SendToParent(socket_, request, sizeof request);
    uint8_t reply[reader_wire::kReadReplyBytes];
    ReadWhole(socket_, reply, sizeof reply);
    uint32_t got = 0;
    reader_wire::Reader(reply).Get(got);
    if (got > ask) ParentLost();
    ReadWhole(socket_, into + done, got);
    readBytes_ += got;
    done += got;
    if (got < ask) break;
  }
  furthest_ = std::max(furthest_, offset + done);
  return done;
}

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
