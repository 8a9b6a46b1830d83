#pragma once
// The file's bytes, read through the parent on the player's socket: the only way the player
// reaches them. The parent answers nothing past the file; fewer bytes than asked mean its end.
// A parent gone, or one that breaks the wire, ends the player.

#include <cstddef>
#include <cstdint>

// All `count` bytes sent to, or received from, the parent on `socket`.
void SendToParent(int socket, const uint8_t* from, size_t count);
void ReceiveFromParent(int socket, uint8_t* into, size_t count);

class ParentReads {
 public:
  ParentReads(int socket, uint64_t size) : socket_(socket), size_(size) {}
  uint64_t Size() const { return size_; }
  // Up to `length` bytes at `offset`; 0 at or past the end.
  uint64_t Read(uint64_t offset, uint8_t* into, uint64_t length);

 private:
  int socket_;
  uint64_t size_;
};
