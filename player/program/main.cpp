// The media player: one found sound or video demuxed and decoded in a process of its own, which
// gives up its rights, takes its limits and puts on its system-call filter before it reads a byte
// (PlayerWire.h: the wire). It may be started before its file is known, and waits confined until
// it is told; it answers its parent's commands one at a time, and ends when the parent closes its
// end.

#include "Confinement.h"
#include "MediaDecoder.h"
#include "ParentReads.h"
#include "PlayerLimits.h"
#include "PlayerWire.h"
#include "SystemCallFilter.h"

extern "C" {
#include <libavutil/log.h>
}

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <new>
#include <optional>

namespace {

// The exit of a player that could not confine itself: it read nothing.
constexpr int kNotConfinedExit = 4;
constexpr int kOutOfMemoryExit = 3;

void Send(const player_wire::Reply& reply) {
  uint8_t message[player_wire::kReplyBytes];
  player_wire::EncodeReply(reply, message);
  SendToParent(player_wire::kSocketFd, message, sizeof message);
}

// The memfd the parent sized and sealed: at least what the frames need.
uint8_t* MapShared(uint64_t bytes) {
  struct stat shared {};
  if (fstat(player_wire::kAnswerFd, &shared) != 0 || shared.st_size < 0 || uint64_t(shared.st_size) < bytes)
    return nullptr;
  void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, player_wire::kAnswerFd, 0);
  return at == MAP_FAILED ? nullptr : static_cast<uint8_t*>(at);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<player_wire::Arguments> arguments = player_wire::ParseArguments(argc, argv);
  if (!arguments) return kNotConfinedExit;
  // Its spawn gave up its rights and set its parent-death signal before it ran.
  if (!HoldsNoRights()) _exit(kNotConfinedExit);
  const uint64_t sharedBytes = player_wire::SharedBytes(*arguments);
  uint8_t* shared = MapShared(sharedBytes);
  av_log_set_level(AV_LOG_QUIET);
  if (shared == nullptr || !PutOnPlayerLimits(arguments->memoryBytes) || !PutOnSystemCallFilter())
    _exit(kNotConfinedExit);

  std::optional<ParentBytes> bytes;
  std::optional<MediaDecoder> decoder;
  try {
    for (;;) {
      uint8_t command[player_wire::kCommandBytes];
      // The parent closing its end ends the player here.
      ReceiveFromParent(player_wire::kSocketFd, command, sizeof command);
      int64_t value = 0;
      reader_wire::Reader(command + 1).Get(value);
      // The file first, once: until then the player only waits.
      if ((command[0] == player_wire::kOpen) == decoder.has_value()) _exit(1);
      if (command[0] == player_wire::kOpen && value < 0) _exit(1);
      switch (command[0]) {
        case player_wire::kOpen:
          // No total: a video is read for as long as it plays.
          bytes.emplace(player_wire::kSocketFd, static_cast<uint64_t>(value), UINT64_MAX);
          decoder.emplace(*bytes, arguments->maxWidth, arguments->maxHeight, arguments->memoryBytes, shared,
                          sharedBytes);
          {
            const player_wire::Reply info = decoder->Open();
            if (info.kind == player_wire::kInfo && !LowerPlayerProcessorTime(info.timeUs)) _exit(kNotConfinedExit);
            Send(info);
          }
          break;
        case player_wire::kNext:
          Send(decoder->Next());
          break;
        case player_wire::kSeek:
          Send(decoder->Seek(value));
          break;
        default:
          _exit(1);
      }
    }
  } catch (const std::bad_alloc&) {
    _exit(kOutOfMemoryExit);
  }
}
