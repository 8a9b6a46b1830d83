// A player gone wrong, which the tests start in place of the media player. It says it holds a
// two-second 16 x 16 video with sound (its processor time held to what that allows) and what it does next is chosen by the file's first byte,
// which it reads at its open (Misdeed below). For any other file it hands over one grey frame and
// one run of silence, and then answers nothing more.
#include "PlayerBounds.h"
#include "PlayerWire.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kSide = 16;
constexpr uint32_t kSilenceBytes = 4800;  // 25 ms
constexpr uint32_t kFrameBytes = kSide * kSide * 4;
constexpr size_t kMappedBytes = 8192;

// What it does at its first next.
enum Misdeed : uint8_t {
  partReply = 'p',       // sends half a reply, then nothing
  firstByteOfRead = 'b',  // sends a read request's first byte, then nothing
  readsForever = 'r',    // asks for a byte at a time, without end, each at another block
  readsOverAndOver = 'a',  // reads the whole file a MiB at a time, over and over
  leavesAnswers = 'u',   // asks for MiB after MiB and never reads the answers
  widerFrame = 'w',      // a frame one pixel wider than it announced
  noVideo = 'v',         // announces sound alone, then sends a frame
  farFuture = 'f',       // samples at a time near the largest
  keepsItsTime = 'c',    // keeps the processor time it started with once open
};

[[noreturn]] void Hang() {
  for (;;) pause();
}

bool Receive(uint8_t* into, size_t count) {
  return recv(player_wire::kSocketFd, into, count, MSG_WAITALL) == static_cast<ssize_t>(count);
}

void SendBytes(const uint8_t* bytes, size_t count) {
  if (send(player_wire::kSocketFd, bytes, count, MSG_NOSIGNAL) != static_cast<ssize_t>(count)) _exit(1);
}

void Send(const player_wire::Reply& reply) {
  uint8_t message[player_wire::kReplyBytes];
  player_wire::EncodeReply(reply, message);
  SendBytes(message, sizeof message);
}

void AskToRead(uint64_t offset, uint32_t length) {
  uint8_t request[reader_wire::kReadRequestBytes];
  reader_wire::EncodeRequest({offset, length}, request);
  SendBytes(request, sizeof request);
}

// The bytes the parent answers.
uint32_t ReadAt(uint64_t offset, uint32_t length, uint8_t* into) {
  AskToRead(offset, length);
  uint8_t reply[reader_wire::kReadReplyBytes];
  if (!Receive(reply, sizeof reply)) _exit(1);
  uint32_t got = 0;
  reader_wire::Reader(reply).Get(got);
  if (got > length || (got > 0 && !Receive(into, got))) _exit(1);
  return got;
}

// The reply it sends for its first next; the ones that never reply do what they do here.
player_wire::Reply Misbehave(uint8_t misdeed, uint64_t size) {
  static uint8_t bytes[reader_wire::kMostReadLength];
  switch (misdeed) {
    case partReply: {
      uint8_t message[player_wire::kReplyBytes];
      player_wire::EncodeReply({player_wire::kVideo, 0, kSide, kSide, kFrameBytes, 0, 0}, message);
      SendBytes(message, sizeof message / 2);
      Hang();
    }
    case firstByteOfRead: {
      const uint8_t kind = reader_wire::kReadKind;
      SendBytes(&kind, 1);
      Hang();
    }
    case readsForever:
      for (uint64_t k = 0;; ++k) ReadAt(size > 0 ? (k * 65599) % size : 0, 1, bytes);
    case readsOverAndOver:
      for (uint64_t at = 0;; at = at + reader_wire::kMostReadLength < size ? at + reader_wire::kMostReadLength : 0)
        ReadAt(at, reader_wire::kMostReadLength, bytes);
    case leavesAnswers:
      for (;;) AskToRead(0, reader_wire::kMostReadLength);
    case widerFrame:
      return {player_wire::kVideo, 0, kSide + 1, kSide, (kSide + 1) * kSide * 4, 0, 0};
    case noVideo:
      return {player_wire::kVideo, 0, kSide, kSide, kFrameBytes, 0, 0};
    case farFuture:
      return {player_wire::kAudio, INT64_MAX - 1000000, 0, 0, kSilenceBytes, 0, 0};
    default:
      return {player_wire::kVideo, 0, kSide, kSide, kFrameBytes, 0, 0};
  }
}

}  // namespace

int main() {
  void* shared = mmap(nullptr, kMappedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, player_wire::kAnswerFd, 0);
  if (shared == MAP_FAILED) return 1;
  int answered = 0;
  uint64_t size = 0;
  uint8_t misdeed = 0;
  for (uint8_t command[player_wire::kCommandBytes]; Receive(command, sizeof command);) {
    player_wire::Reply reply;
    if (command[0] == player_wire::kOpen) {
      int64_t value = 0;
      reader_wire::Reader(command + 1).Get(value);
      size = static_cast<uint64_t>(value);
      ReadAt(0, 1, &misdeed);
      reply = {player_wire::kInfo, 2000000, kSide, kSide, 0, 1, 1};
      // Its processor time held as the player holds its own.
      const rlim_t seconds = static_cast<rlim_t>(player_bounds::ProcessorSeconds(reply.timeUs));
      const rlimit limit{seconds, seconds + 1};
      if (misdeed != keepsItsTime && setrlimit(RLIMIT_CPU, &limit) != 0) return 1;
      if (misdeed == noVideo) reply = {player_wire::kInfo, 2000000, 0, 0, 0, 0, 1};
    } else if (command[0] == player_wire::kNext && answered == 0) {
      std::memset(shared, 0x80, kMappedBytes);
      reply = Misbehave(misdeed, size);
    } else if (command[0] == player_wire::kNext && answered == 1) {
      std::memset(shared, 0, kSilenceBytes);
      reply = {player_wire::kAudio, 0, 0, 0, kSilenceBytes, 0, 0};
    } else {
      Hang();
    }
    if (command[0] == player_wire::kNext) ++answered;
    Send(reply);
  }
  return 0;
}
