#pragma once
// What the media player and its parent say to each other, written once for both sides.
//
// The player is started with fd 3 its end of a stream socket and fd 4 a memfd, sealed at its size,
// into which it writes each decoded unit (a frame's rows or a run of samples) at offset 0. The
// parent drives it: it sends one command at a time and waits for its one reply. While it works on
// a command the player may ask for bytes of the file as the picture reader does
// (reader_wire::ReadRequest, answered by {uint32 got} and the bytes). Numbers are little endian.
// The parent checks every field of a reply before it trusts one: anything malformed is a player
// that died.

#include "ReaderWire.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace player_wire {

using reader_wire::kAnswerFd;
using reader_wire::kSocketFd;

// The sound the player hands over: interleaved signed 16-bit stereo at this rate.
inline constexpr uint32_t kSampleRate = 48000;
inline constexpr uint32_t kChannels = 2;
inline constexpr uint32_t kBytesPerSampleFrame = kChannels * 2;
// A frame's pixels: 32 bits each, 0xffRRGGBB in this machine's byte order (FFmpeg's
// AV_PIX_FMT_RGB32, Qt's QImage::Format_RGB32), which the window paints without converting them.
inline constexpr uint32_t kBytesPerPixel = 4;

// Commands, parent to player.
inline constexpr uint8_t kOpen = 'O';  // the file of `value` bytes: its streams; kInfo or kFailed (once)
inline constexpr uint8_t kNext = 'N';  // decode the next unit: kVideo, kAudio, kEnd or kFailed
inline constexpr uint8_t kSeek = 'K';  // to `value` microseconds: kSeeked or kFailed
inline constexpr size_t kCommandBytes = 1 + 8;

// Replies, player to parent.
inline constexpr uint8_t kInfo = 'I';    // timeUs: the length (-1 unknown); width x height: the frames
inline constexpr uint8_t kVideo = 'V';   // timeUs: its time; width x height rows in the memfd
inline constexpr uint8_t kAudio = 'S';   // timeUs: its time; `bytes` of samples in the memfd
inline constexpr uint8_t kEnd = 'E';     // nothing more to decode
inline constexpr uint8_t kSeeked = 'k';  // the next units start at the time asked for
inline constexpr uint8_t kFailed = 'F';  // the bytes are no sound or video it can read
inline constexpr size_t kReplyBytes = 1 + 8 + 4 + 4 + 4 + 1 + 1;

struct Reply {
  uint8_t kind = 0;
  int64_t timeUs = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bytes = 0;
  uint8_t hasVideo = 0;
  uint8_t hasAudio = 0;
};

inline void EncodeCommand(uint8_t kind, int64_t value, uint8_t (&out)[kCommandBytes]) {
  reader_wire::Writer(out).Put(kind).Put(value);
}
inline void EncodeReply(const Reply& r, uint8_t (&out)[kReplyBytes]) {
  reader_wire::Writer(out)
      .Put(r.kind)
      .Put(r.timeUs)
      .Put(r.width)
      .Put(r.height)
      .Put(r.bytes)
      .Put(r.hasVideo)
      .Put(r.hasAudio);
}
// The rest of a reply after its kind byte.
inline Reply DecodeReply(uint8_t kind, const uint8_t* afterKind) {
  Reply r;
  r.kind = kind;
  reader_wire::Reader(afterKind).Get(r.timeUs).Get(r.width).Get(r.height).Get(r.bytes).Get(r.hasVideo).Get(r.hasAudio);
  return r;
}

// The player's arguments after its name: the largest frame's sides, its memory beyond what it maps
// as it starts. The file comes with the open command: a player may be started before it is known.
struct Arguments {
  uint32_t maxWidth = 0;
  uint32_t maxHeight = 0;
  uint64_t memoryBytes = 0;
};
inline constexpr int kArgumentCount = 3;

// The memfd holds the largest frame (and any run of samples, which are far smaller).
inline uint64_t SharedBytes(const Arguments& a) {
  return std::max<uint64_t>(uint64_t{a.maxWidth} * a.maxHeight * 4, 1024 * 1024);
}

inline std::vector<std::string> ArgumentsOf(const Arguments& a) {
  return {std::to_string(a.maxWidth), std::to_string(a.maxHeight), std::to_string(a.memoryBytes)};
}

inline std::optional<Arguments> ParseArguments(int argc, const char* const* argv) {
  if (argc != kArgumentCount + 1) return std::nullopt;
  Arguments a;
  using reader_wire::ParseNumber;
  if (!ParseNumber(argv[1], a.maxWidth) || !ParseNumber(argv[2], a.maxHeight) || !ParseNumber(argv[3], a.memoryBytes))
    return std::nullopt;
  // Sides that keep a frame's bytes within 32 bits.
  if (a.maxWidth == 0 || a.maxHeight == 0 || a.maxWidth > 8192 || a.maxHeight > 8192) return std::nullopt;
  return a;
}

}  // namespace player_wire
