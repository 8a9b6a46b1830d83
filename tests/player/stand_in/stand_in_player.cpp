// A player that hangs, which the tests start in place of the media player: it says it holds a
// two-second 16 x 16 video with sound, hands over one grey frame and one run of silence, and then
// answers nothing more.
#include "PlayerWire.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr uint32_t kSide = 16;
constexpr uint32_t kSilenceBytes = 4800;  // 25 ms

bool Receive(uint8_t* into, size_t count) {
  return recv(player_wire::kSocketFd, into, count, MSG_WAITALL) == static_cast<ssize_t>(count);
}

void Send(const player_wire::Reply& reply) {
  uint8_t message[player_wire::kReplyBytes];
  player_wire::EncodeReply(reply, message);
  send(player_wire::kSocketFd, message, sizeof message, MSG_NOSIGNAL);
}

}  // namespace

int main() {
  void* shared = mmap(nullptr, kSilenceBytes, PROT_READ | PROT_WRITE, MAP_SHARED, player_wire::kAnswerFd, 0);
  if (shared == MAP_FAILED) return 1;
  int answered = 0;
  for (uint8_t command[player_wire::kCommandBytes]; Receive(command, sizeof command);) {
    player_wire::Reply reply;
    if (command[0] == player_wire::kOpen) {
      reply = {player_wire::kInfo, 2000000, kSide, kSide, 0, 1, 1};
    } else if (command[0] == player_wire::kNext && answered == 0) {
      std::memset(shared, 0x80, kSide * kSide * 4);
      reply = {player_wire::kVideo, 0, kSide, kSide, kSide * kSide * 4, 0, 0};
    } else if (command[0] == player_wire::kNext && answered == 1) {
      std::memset(shared, 0, kSilenceBytes);
      reply = {player_wire::kAudio, 0, 0, 0, kSilenceBytes, 0, 0};
    } else {
      for (;;) pause();
    }
    if (command[0] == player_wire::kNext) ++answered;
    Send(reply);
  }
  return 0;
}
