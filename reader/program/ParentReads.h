#pragma once
// The file's bytes, read through the parent on the program's socket: the only way a reader or a
// player reaches them. The parent answers within the file and the program's total; fewer bytes
// than asked mean the end of what it may read. A parent gone, or one that breaks the wire, ends
// the program.

#include <cstddef>
#include <cstdint>

// All `count` bytes sent to, or received from, the parent on `socket`.
void SendToParent(int socket, const uint8_t* from, size_t count);
void ReceiveFromParent(int socket, uint8_t* into, size_t count);

class ParentBytes {
 public:
  ParentBytes(int socket, uint64_t size, uint64_t mostReadBytes)
      : socket_(socket), size_(size), mostReadBytes_(mostReadBytes) {}
  uint64_t Size() const { return size_; }
  // Up to `length` bytes at `offset`, asked for exactly; none past the reader's total.
  uint64_t Read(uint64_t offset, uint8_t* into, uint64_t length);
  // The same, of which only the first `needed` bytes are wanted now: the rest, read ahead, are
  // asked for only within what is left of the total, and their lack is no cut.
  uint64_t ReadAhead(uint64_t offset, uint8_t* into, uint64_t needed, uint64_t length);
  // Asks now for `length` bytes at `offset` that the next Read is expected to want, so that the
  // parent reads and sends them while the decoder works on what it has; within what is left of the
  // total, as bytes read ahead. A Read that wants other bytes takes these in first, unused.
  void AskAhead(uint64_t offset, uint64_t length);
  // Takes in the bytes asked ahead that no Read took: the parent hears nothing else before.
  void Settle();
  // What a read at `offset` may still read of the total (the bytes asked ahead there count as
  // its own).
  uint64_t LeftAt(uint64_t offset) const;
  // The end of the furthest bytes read.
  uint64_t Furthest() const { return furthest_; }
  // A read of bytes within the picture was refused or shortened for the reader's total.
  bool CutByTotal() const { return cutByTotal_; }

 private:
  int socket_;
  uint64_t size_;
  uint64_t mostReadBytes_;
  uint64_t readBytes_ = 0;
  uint64_t furthest_ = 0;
  bool cutByTotal_ = false;
  // The request asked and not yet taken in (length 0: none).
  uint64_t askedAt_ = 0;
  uint32_t askedLength_ = 0;
  // The bytes still left of the total, less those asked ahead.
  uint64_t Left() const;
  // Sends the request for `length` bytes at `offset`, whose answer is then awaited.
  void Ask(uint64_t offset, uint32_t length);
  // Takes in the answer to the request asked into `into` (null: dropped); the bytes got.
  uint32_t TakeAsked(uint8_t* into);
};
