#pragma once

#include "XPCValue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Wire form of one message, little-endian:
//   u64 body length (bytes after this field)
//   u8 kind, u32 index, u64 reply id, u32 value count
//   per value: u8 tag, then bool: u8 0|1; int64/uint64: 8 bytes; text/data: u64 length + bytes
inline constexpr uint64_t kXPCMaxFrameSize = 1ull << 30;
inline constexpr uint32_t kXPCMaxValueCount = 64;

enum class XPCWriteResult { ok, tooLarge, failed };

// Told true before a write waits for room in a full socket and false once it goes on.
using XPCRoomWait = std::function<void(bool waiting)>;

// Sends one frame; large texts and blocks go out straight from the message's own buffers.
XPCWriteResult writeXPCFrame(int fd, const XPCMessage& message, const XPCRoomWait& roomWait = {});

// Told by a reader (service side) how each frame arrives, so that its time and storage can be held
// to limits.
class XPCFrameWatcher {
 public:
  virtual ~XPCFrameWatcher() = default;
  // The frame's first byte has arrived.
  virtual void frameBegun() = 0;
  // The frame's body length, before the body is read; may wait there until the reader should go
  // on, and false ends the read.
  virtual bool bodyFollows(uint64_t bodyBytes) = 0;
};

// Parses frames straight off a stream socket: small fields come through a small buffer, texts
// and blocks are read directly into their final storage as their bytes arrive.
class XPCFrameReader {
 public:
  enum class Status { frame, closed, malformed };
  // How a text's or block's storage is taken. From any peer it grows with the bytes that arrived,
  // never with the length the peer declared. Reading its own service's replies, a client takes
  // the declared length (address space only, within the frame's bound) before the bytes come: a
  // large reply then costs one mapping, and the allocator's threshold for mappings stays where it
  // was, so later large blocks are not left resident in its heap.
  enum class Storage { grownAsArriving, reservedAsDeclared };

  explicit XPCFrameReader(int fd, XPCFrameWatcher* watcher = nullptr, Storage storage = Storage::grownAsArriving);
  Status read(XPCMessage& message);

 private:
  bool fill(size_t count);
  bool take(void* destination, size_t count);
  bool takeBody(void* destination, size_t count);
  template <class Integer>
  bool takeInteger(Integer& value);
  template <class Bytes>
  bool takeBytes(Bytes& bytes);
  bool readValue(XPCValue& value);

  int fd_;
  XPCFrameWatcher* watcher_;
  Storage storage_;
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  uint64_t bodyLeft_ = 0;
};
