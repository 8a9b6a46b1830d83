/*
 * Writes messages as length-prefixed frames and parses them back from a stream socket. Writing
 * encodes small fields into one head buffer, then sends it interleaved with large payloads taken
 * directly from the message. Reading goes through a small buffer that may already hold the start
 * of the next frame, so one reader must stay with its socket. Every field read is charged against
 * the bytes left in the declared body, which must come out at exactly zero.
 */
#include "XPCFrame.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// These numbers go over the wire, so both ends must agree on them. Nil has tags of its own: an
// empty text travels as tag 1 with length 0, a nil one as tag 0 alone.
enum Tag : uint8_t { nilText = 0, text = 1, boolean = 2, int64 = 3, uint64 = 4, nilData = 5, data = 6 };

constexpr size_t kHeaderSize = 8;
// Kind, index, reply id and value count: 17 bytes, the smallest body the reader accepts.
constexpr size_t kFixedBodySize = 1 + 4 + 8 + 4;
constexpr size_t kInlineLimit = 4096;  // smaller payloads are copied next to their header
constexpr size_t kReaderBuffer = 64 * 1024;
constexpr size_t kDirectReadChunk = 16 * 1024 * 1024;  // the largest step of a text's growth
constexpr size_t kFirstReadChunk = 64 * 1024;

template <class Integer>
void putInteger(std::vector<uint8_t>& out, Integer value) {
  // Shifting gives little-endian bytes whatever the host's order: a uint32_t 0x0102 goes out as 02
  // 01 00 00.
  auto bits = static_cast<uint64_t>(value);
  for (size_t i = 0; i < sizeof(Integer); ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// Borrows the payload, so the message must stay unchanged until the frame is sent. The position is
// an offset because the head buffer may move as it grows.
struct External {
  size_t headOffset;  // where in the head buffer the payload goes
  const void* bytes;
  size_t size;
};

// Encodes every small field into `head`; payloads above the inline limit are listed in `external`.
void encodeValue(const XPCValue& value, std::vector<uint8_t>& head, std::vector<External>& external,
                 uint64_t& payloadTotal) {
  auto putBytes = [&](Tag tag, const void* bytes, size_t size) {
    head.push_back(tag);
    putInteger<uint64_t>(head, size);
    if (size <= kInlineLimit) {
      const auto* first = static_cast<const uint8_t*>(bytes);
      head.insert(head.end(), first, first + size);
    } else {
      // Tag and length are in the head already, so the payload's place is right behind them.
      external.push_back({head.size(), bytes, size});
      payloadTotal += size;
    }
  };
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, XPCText>) {
          if (!v)
            head.push_back(nilText);
          else
            putBytes(text, v->data(), v->size());
        } else if constexpr (std::is_same_v<T, XPCData>) {
          if (!v)
            head.push_back(nilData);
          else
            putBytes(data, v->data(), v->size());
        } else if constexpr (std::is_same_v<T, bool>) {
          head.push_back(boolean);
          head.push_back(v ? 1 : 0);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          head.push_back(int64);
          putInteger(head, v);
        } else {
          head.push_back(uint64);
          putInteger(head, v);
        }
      },
      value);
}

// Asks for huge pages behind a large block about to be filled: one fault per 2 MiB instead of
// one per 4 KiB (a large reply arrives ten times faster on a virtual machine). Advice only.
void adviseHugePages(void* data, size_t size) {
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  // Rounds the start up and the end down, so only whole 2 MiB pages inside the block are advised.
  // A 3 MiB block starting 1 MiB past a boundary gets one such page; a block holding none is left
  // alone.
  const auto first = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHugePage - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

// Without `roomWait` a full socket blocks the call. With it, a write that finds the socket full
// tells the hook it waits for room (and again once the frame is out), then goes on blocking:
// shutting the socket down ends the wait.
bool sendAll(int fd, std::vector<iovec>& parts, const XPCRoomWait& roomWait) {
  // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE, which ends the process by
  // default, instead of returning an error.
  int flags = MSG_NOSIGNAL | (roomWait ? MSG_DONTWAIT : 0);
  bool waiting = false;
  // A destructor reports the end of the wait, so the hook's true is followed by false on failed
  // returns as well.
  struct WaitEnd {
    const XPCRoomWait& roomWait;
    bool& waiting;
    ~WaitEnd() {
      if (waiting) roomWait(false);
    }
  } waitEnd{roomWait, waiting};
  size_t first = 0;
  while (first < parts.size()) {
    // Parts can be empty, such as the tail after a final large payload. Sent alone, one would
    // yield 0 bytes and the loop would never advance.
    if (parts[first].iov_len == 0) {
      ++first;
      continue;
    }
    msghdr header{};
    header.msg_iov = &parts[first];
    header.msg_iovlen = std::min<size_t>(parts.size() - first, IOV_MAX);
    ssize_t sent = sendmsg(fd, &header, flags);
    if (sent < 0) {
      if (errno == EINTR) continue;
      // Only the first full socket switches to blocking; the same error after that counts as a
      // failure.
      if (!roomWait || waiting || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
      waiting = true;
      roomWait(true);
      flags &= ~MSG_DONTWAIT;
      continue;
    }
    auto left = static_cast<size_t>(sent);
    // A send may stop inside a part. With parts of 34 and 5000 bytes and 1000 sent, the first is
    // used up and the second goes on at byte 966.
    while (left > 0) {
      iovec& part = parts[first];
      size_t used = std::min(left, part.iov_len);
      part.iov_base = static_cast<uint8_t*>(part.iov_base) + used;
      part.iov_len -= used;
      left -= used;
      if (part.iov_len == 0) ++first;
    }
  }
  return true;
}

}  // namespace

XPCWriteResult writeXPCFrame(int fd, const XPCMessage& message, const XPCRoomWait& roomWait) {
  if (message.values.size() > kXPCMaxValueCount) return XPCWriteResult::tooLarge;
  std::vector<uint8_t> head;
  head.reserve(kHeaderSize + kFixedBodySize + message.values.size() * 16);
  putInteger<uint64_t>(head, 0);  // body length, filled in below
  head.push_back(static_cast<uint8_t>(message.kind));
  putInteger(head, message.index);
  putInteger(head, message.replyId);
  putInteger(head, static_cast<uint32_t>(message.values.size()));
  std::vector<External> external;
  uint64_t payloadTotal = 0;
  for (const XPCValue& value : message.values) encodeValue(value, head, external, payloadTotal);

  uint64_t body = head.size() - kHeaderSize + payloadTotal;
  // Checked before any byte is sent, so after tooLarge the stream is intact and a smaller frame
  // can still follow.
  if (body > kXPCMaxFrameSize) return XPCWriteResult::tooLarge;
  // Overwrites the placeholder. One text of 5000 bytes makes a head of 8 + 17 + 9 = 34 bytes, so
  // the length is 34 - 8 + 5000 = 5026.
  for (size_t i = 0; i < kHeaderSize; ++i) head[i] = static_cast<uint8_t>(body >> (8 * i));

  std::vector<iovec> parts;
  parts.reserve(external.size() * 2 + 1);
  size_t headDone = 0;
  // Cuts the head at each payload's offset, which puts the pieces in wire order. The pointers are
  // taken only now that the head no longer grows.
  for (const External& piece : external) {
    parts.push_back({head.data() + headDone, piece.headOffset - headDone});
    parts.push_back({const_cast<void*>(piece.bytes), piece.size});
    headDone = piece.headOffset;
  }
  parts.push_back({head.data() + headDone, head.size() - headDone});
  return sendAll(fd, parts, roomWait) ? XPCWriteResult::ok : XPCWriteResult::failed;
}

XPCFrameReader::XPCFrameReader(int fd, XPCFrameWatcher* watcher, Storage storage)
    : fd_(fd), watcher_(watcher), storage_(storage), buffer_(kReaderBuffer) {}

// Makes at least `count` unread bytes available between begin_ and end_. `count` must fit the
// buffer; the read asks for all the free room, so it may run on into later fields or frames.
bool XPCFrameReader::fill(size_t count) {
  if (end_ - begin_ >= count) return true;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  while (end_ < count) {
    ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    end_ += static_cast<size_t>(got);
  }
  return true;
}

bool XPCFrameReader::take(void* destination, size_t count) {
  auto* out = static_cast<uint8_t*>(destination);
  // Buffered bytes come before those still in the socket, so they go first.
  size_t buffered = std::min(count, end_ - begin_);
  std::memcpy(out, buffer_.data() + begin_, buffered);
  begin_ += buffered;
  out += buffered;
  count -= buffered;
  if (count == 0) return true;
  if (count < kInlineLimit) {
    if (!fill(count)) return false;
    std::memcpy(out, buffer_.data() + begin_, count);
    begin_ += count;
    return true;
  }
  // Asks for no more than is missing, so a direct read cannot swallow the start of the next field.
  while (count > 0) {
    ssize_t got = ::read(fd_, out, count);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    count -= static_cast<size_t>(got);
  }
  return true;
}

bool XPCFrameReader::takeBody(void* destination, size_t count) {
  // Keeps a field from reaching past its frame, whatever lengths the peer wrote inside it.
  if (count > bodyLeft_) return false;
  bodyLeft_ -= count;
  return take(destination, count);
}

template <class Integer>
bool XPCFrameReader::takeInteger(Integer& value) {
  uint8_t bytes[sizeof(Integer)];
  if (!takeBody(bytes, sizeof bytes)) return false;
  uint64_t bits = 0;
  for (size_t i = 0; i < sizeof bytes; ++i) bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  value = static_cast<Integer>(bits);
  return true;
}

template <class Bytes>
bool XPCFrameReader::takeBytes(Bytes& bytes) {
  uint64_t size = 0;
  // The length is held against the rest of the body before any storage is taken for it.
  if (!takeInteger(size) || size > bodyLeft_) return false;
  // Storage grows with the bytes that arrived (each step at most doubles it), never with what
  // the peer declared: a length of 1 GiB followed by a few bytes costs a few bytes. Once a
  // good part has arrived, room for the rest is reserved (address space only), so a large
  // block is not copied at every doubling. A reader that may trust the length reserves it first.
  const size_t reserveAt = storage_ == Storage::reservedAsDeclared ? 0 : kDirectReadChunk;
  while (bytes.size() < size) {
    size_t offset = bytes.size();
    // The capacity test makes this happen once: at the first step with reservedAsDeclared,
    // otherwise when 16 MiB have arrived and more is to come.
    if (offset >= reserveAt && bytes.capacity() < size) {
      bytes.reserve(static_cast<size_t>(size));
      adviseHugePages(bytes.data(), bytes.capacity());
    }
    // A 1 MiB text that grows as it arrives is read in steps of 64, 64, 128, 256 and 512 KiB.
    size_t step = std::clamp<size_t>(offset, kFirstReadChunk, kDirectReadChunk);
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(size - offset, step));
    bytes.resize(offset + chunk);
    if (!takeBody(bytes.data() + offset, chunk)) return false;
  }
  return true;
}

bool XPCFrameReader::readValue(XPCValue& value) {
  uint8_t tag = 0;
  if (!takeInteger(tag)) return false;
  switch (tag) {
    case nilText:
      value = XPCText{};
      return true;
    case nilData:
      value = XPCData{};
      return true;
    case text: {
      std::string bytes;
      if (!takeBytes(bytes)) return false;
      value = XPCText{std::move(bytes)};
      return true;
    }
    case data: {
      std::vector<uint8_t> bytes;
      if (!takeBytes(bytes)) return false;
      value = XPCData{std::move(bytes)};
      return true;
    }
    case boolean: {
      uint8_t flag = 0;
      // Any byte but 0 or 1 is refused rather than taken as true.
      if (!takeInteger(flag) || flag > 1) return false;
      value = flag == 1;
      return true;
    }
    case int64: {
      int64_t number = 0;
      if (!takeInteger(number)) return false;
      value = number;
      return true;
    }
    case uint64: {
      uint64_t number = 0;
      if (!takeInteger(number)) return false;
      value = number;
      return true;
    }
    default:
      return false;
  }
}

XPCFrameReader::Status XPCFrameReader::read(XPCMessage& message) {
  // An end of stream or read error before a frame's first byte is closed; once a byte has come, it
  // is malformed.
  if (!fill(1)) return Status::closed;
  if (watcher_) watcher_->frameBegun();
  if (!fill(kHeaderSize)) return Status::malformed;
  // takeInteger draws on bodyLeft_, so the length field gets its own 8 bytes before the body's
  // size is known.
  bodyLeft_ = kHeaderSize;
  uint64_t body = 0;
  if (!takeInteger(body)) return Status::malformed;
  if (body < kFixedBodySize || body > kXPCMaxFrameSize) return Status::malformed;
  // The watcher hears only of lengths within bounds, and while it waits here no more is read from
  // the socket.
  if (watcher_ && !watcher_->bodyFollows(body)) return Status::malformed;
  bodyLeft_ = body;
  uint8_t kind = 0;
  uint32_t count = 0;
  if (!takeInteger(kind) || !takeInteger(message.index) || !takeInteger(message.replyId) || !takeInteger(count))
    return Status::malformed;
  // Both checks precede their use: the kind before its cast to the enum, the count before storage
  // for the values is made.
  if (kind < static_cast<uint8_t>(XPCMessageKind::request) || kind > static_cast<uint8_t>(XPCMessageKind::noReply) ||
      count > kXPCMaxValueCount)
    return Status::malformed;
  message.kind = static_cast<XPCMessageKind>(kind);
  message.values.clear();
  message.values.resize(count);
  for (XPCValue& value : message.values)
    if (!readValue(value)) return Status::malformed;
  // Bytes left after the last value would be taken for the next frame's length, so they make the
  // frame malformed.
  return bodyLeft_ == 0 ? Status::frame : Status::malformed;
}
