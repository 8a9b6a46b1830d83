/*
 * Fetches byte ranges of a file by sending a request over a socket and reading back a length and
 * then that many bytes. At most one request is outstanding, held in askedAt_ and askedLength_, and
 * its answer is taken in before another goes out, so that replies match requests. Read asks and
 * takes in turn until its range is done; AskAhead leaves a request for a later Read at the same
 * offset.
 */
#include "ParentReads.h"

#include "ReaderWire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// A parent that went away, or broke the wire, leaves the program nothing to do.
[[noreturn]] void ParentLost() { _exit(1); }

}  // namespace

void ReceiveFromParent(int socket, uint8_t* into, size_t count) {
  while (count > 0) {
    const ssize_t got = read(socket, into, count);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) ParentLost();
    into += got;
    count -= static_cast<size_t>(got);
  }
}

void SendToParent(int socket, const uint8_t* from, size_t count) {
  while (count > 0) {
    const ssize_t sent = send(socket, from, count, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) ParentLost();
    from += sent;
    count -= static_cast<size_t>(sent);
  }
}

uint64_t ParentBytes::Left() const {
  // Bytes asked for count as spent before they arrive; the min keeps the subtraction from wrapping
  // below zero.
  const uint64_t taken = readBytes_ + askedLength_;
  return mostReadBytes_ - std::min(taken, mostReadBytes_);
}

uint32_t ParentBytes::TakeAsked(uint8_t* into) {
  const uint32_t asked = askedLength_;
  askedLength_ = 0;
  uint8_t reply[reader_wire::kReadReplyBytes];
  ReceiveFromParent(socket_, reply, sizeof reply);
  uint32_t got = 0;
  reader_wire::Reader(reply).Get(got);
  // Checked before the bytes are read in, since the buffer need hold no more than was asked.
  if (got > asked) ParentLost();
  if (into != nullptr) {
    ReceiveFromParent(socket_, into, got);
  } else {
    uint8_t dropped[16384];
    for (uint32_t left = got; left > 0;) {
      const uint32_t part = std::min<uint32_t>(left, sizeof dropped);
      ReceiveFromParent(socket_, dropped, part);
      left -= part;
    }
  }
  readBytes_ += got;
  return got;
}

uint64_t ParentBytes::LeftAt(uint64_t offset) const {
  // With a total of 100, 40 read and 20 asked ahead at this offset, Left is 40 and this gives 60.
  return Left() + (askedLength_ != 0 && askedAt_ == offset ? askedLength_ : 0);
}

void ParentBytes::Settle() {
  if (askedLength_ != 0) TakeAsked(nullptr);
}

void ParentBytes::AskAhead(uint64_t offset, uint64_t length) {
  Settle();
  if (offset >= size_) return;
  const uint32_t ask = static_cast<uint32_t>(
      std::min<uint64_t>({length, size_ - offset, Left(), uint64_t{reader_wire::kMostReadLength}}));
  if (ask != 0) Ask(offset, ask);
}

void ParentBytes::Ask(uint64_t offset, uint32_t length) {
  uint8_t request[reader_wire::kReadRequestBytes];
  reader_wire::EncodeRequest({offset, length}, request);
  SendToParent(socket_, request, sizeof request);
  askedAt_ = offset;
  askedLength_ = length;
}

uint64_t ParentBytes::Read(uint64_t offset, uint8_t* into, uint64_t length) {
  // Bytes asked ahead for elsewhere, or for more than this read holds, are taken in unused first.
  if (askedLength_ != 0 && (askedAt_ != offset || askedLength_ > length)) Settle();
  uint64_t done = 0;
  while (done < length && offset + done < size_) {
    if (askedLength_ == 0) {
      // The parent answers nothing past the total: what it would cut is known here already.
      const uint64_t wanted = std::min(length - done, size_ - (offset + done));
      const uint64_t left = Left();
      if (wanted > left) cutByTotal_ = true;
      if (left == 0) break;
      Ask(offset + done,
          static_cast<uint32_t>(std::min<uint64_t>({wanted, left, uint64_t{reader_wire::kMostReadLength}})));
    }
    // This is the request just sent or, on the first round, the one asked ahead, which fits since
    // a longer one was settled above.
    const uint32_t asked = askedLength_;
    const uint32_t got = TakeAsked(into + done);
    done += got;
    if (got < asked) break;
  }
  furthest_ = std::max(furthest_, offset + done);
  return done;
}

uint64_t ParentBytes::ReadAhead(uint64_t offset, uint8_t* into, uint64_t needed, uint64_t length) {
  const uint64_t left = LeftAt(offset);
  // With needed 100 and length 1000, 300 left gives 300, while 50 left gives 100, so that Read
  // marks the cut for bytes wanted now.
  if (length > needed) length = std::max(needed, std::min(length, left));
  return Read(offset, into, length);
}
