#pragma once
// What the picture reader and its parent say to each other, written once for both sides.
//
// The reader is started with fd 3 its end of a stream socket and fd 4 a memfd for its answer's
// bytes. On the socket it asks for bytes of the picture, {'R', uint64 offset, uint32 length}, and
// the parent answers {uint32 got} and the bytes (none past the picture, past the reader's total
// or on a failed read). It ends with {'A', the answer's fields}, waits for the parent to close
// its end (the parent reads the reader's peak meanwhile) and exits 0. Numbers are little endian.
// The parent checks every field before it trusts one: anything malformed is a reader that died.

#include "PictureReader.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reader_wire {

inline constexpr int kSocketFd = 3;
inline constexpr int kAnswerFd = 4;

inline constexpr uint8_t kReadKind = 'R';
inline constexpr uint8_t kAnswerKind = 'A';
// The most one read asks for.
inline constexpr uint32_t kMostReadLength = 1024 * 1024;

// The lean reader's verdict for a picture only the Qt reader draws (a PDF's page, an icon, a TGA, a
// picture the lean decoders leave): its parent asks the Qt reader. Never the Qt reader's answer.
inline constexpr uint8_t kForQtReaderVerdict = 'Q';
// A reader's verdict, before it decodes, for a picture whose decode surely needs more memory than
// its ceiling: it needs at least neededBytes, its parent tries a share that holds them or none.
inline constexpr uint8_t kNeedsMemoryVerdict = 'M';
// The most a reader says a decode needs: far past any share, it tells a larger need as this.
inline constexpr uint64_t kMostNeededBytes = uint64_t{1} << 40;

// The reader's exit when an allocation failed under its ceiling: too large, not damaged.
inline constexpr int kOutOfMemoryExit = 3;
// Its exit when it was started with rights or could not put its limits or filter on (the player's
// too): it read nothing, so it says nothing of the picture - it could not run.
inline constexpr int kNotConfinedExit = 4;
// Its exit when its threads together used up its processor time: too large, not damaged.
inline constexpr int kOutOfTimeExit = 5;

// The most pixels a fitted picture may have (the image helper's bound).
inline constexpr uint64_t kMostShownPixels = 64ull * 1024 * 1024;
// compress: the sides the picture is fitted to, and the most its JPEG may take.
inline constexpr uint32_t kCompressedSide = 1024;
inline constexpr uint64_t kMostJpegBytes = uint64_t{kCompressedSide} * kCompressedSide * 4 + 65536;

// The request as the program's arguments after its name: task, size, fileBytes, width, height,
// aimKB, memoryBytes, mostReadBytes, time in milliseconds.
inline constexpr int kArgumentCount = 9;

inline std::vector<std::string> ArgumentsOf(const PictureReaderRequest& r) {
  const auto text = [](auto number) { return std::to_string(number); };
  return {text(static_cast<unsigned>(r.task)),
          text(r.size),
          text(r.fileBytes),
          text(r.width),
          text(r.height),
          text(r.aimKB),
          text(r.limits.memoryBytes),
          text(r.limits.mostReadBytes),
          text(std::max<int64_t>(r.limits.time.count(), 0))};
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// argv[1..kArgumentCount] as ArgumentsOf wrote them; nullopt for anything else.
inline std::optional<PictureReaderRequest> ParseArguments(int argc, const char* const* argv) {
  if (argc != kArgumentCount + 1) return std::nullopt;
  PictureReaderRequest r;
  unsigned task = 0;
  int64_t ms = 0;
  const bool read = ParseNumber(argv[1], task) && ParseNumber(argv[2], r.size) && ParseNumber(argv[3], r.fileBytes) &&
                    ParseNumber(argv[4], r.width) && ParseNumber(argv[5], r.height) && ParseNumber(argv[6], r.aimKB) &&
                    ParseNumber(argv[7], r.limits.memoryBytes) && ParseNumber(argv[8], r.limits.mostReadBytes) &&
                    ParseNumber(argv[9], ms);
  if (!read || task < 1 || task > 3) return std::nullopt;
  r.task = static_cast<PictureReaderTask>(task);
  r.limits.time = std::chrono::milliseconds(ms);
  return r;
}

// A spare started ahead of its request, with no arguments, is given it as its first message:
// {'S', uint16 length, the arguments as ArgumentsOf writes them, each followed by a blank}.
inline constexpr uint8_t kStartKind = 'S';
inline constexpr size_t kMostStartTextBytes = 512;

inline std::vector<uint8_t> EncodeStartMessage(const PictureReaderRequest& r) {
  std::string text;
  for (const std::string& argument : ArgumentsOf(r)) text += argument + ' ';
  std::vector<uint8_t> message(3 + text.size());
  message[0] = kStartKind;
  message[1] = static_cast<uint8_t>(text.size());
  message[2] = static_cast<uint8_t>(text.size() >> 8);
  std::copy(text.begin(), text.end(), message.begin() + 3);
  return message;
}

// The request in a start message's text; nullopt for anything ArgumentsOf did not write.
inline std::optional<PictureReaderRequest> ParseStartText(std::string_view text) {
  if (text.empty() || text.back() != ' ') return std::nullopt;
  std::vector<std::string> arguments = {"reader"};
  for (size_t from = 0, blank; (blank = text.find(' ', from)) != std::string_view::npos; from = blank + 1) {
    if (arguments.size() > kArgumentCount) return std::nullopt;
    arguments.emplace_back(text.substr(from, blank - from));
  }
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return ParseArguments(static_cast<int>(argv.size()), argv.data());
}

// Little-endian fields in and out of a byte block.
class Writer {
 public:
  explicit Writer(uint8_t* at) : at_(at) {}
  template <typename Number>
  Writer& Put(Number value) {
    for (size_t k = 0; k < sizeof value; ++k) *at_++ = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * k));
    return *this;
  }

 private:
  uint8_t* at_;
};
class Reader {
 public:
  explicit Reader(const uint8_t* at) : at_(at) {}
  template <typename Number>
  Reader& Get(Number& value) {
    uint64_t v = 0;
    for (size_t k = 0; k < sizeof value; ++k) v |= static_cast<uint64_t>(*at_++) << (8 * k);
    value = static_cast<Number>(v);
    return *this;
  }

 private:
  const uint8_t* at_;
};

struct ReadRequest {
  uint64_t offset = 0;
  uint32_t length = 0;
};
inline constexpr size_t kReadRequestBytes = 1 + 8 + 4;
inline constexpr size_t kReadReplyBytes = 4;

// The answer's fields as the reader sends them; the parent checks each (ReaderAnswerCheck.h).
struct WireAnswer {
  uint8_t verdict = 0;
  uint8_t format = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t headerBytes = 0;
  uint64_t dataEnd = 0;
  uint32_t shownWidth = 0;
  uint32_t shownHeight = 0;
  uint64_t byteCount = 0;  // what it wrote to fd 4
  uint64_t neededBytes = 0;  // kNeedsMemoryVerdict only
};
inline constexpr size_t kAnswerBytes = 1 + 1 + 1 + 4 + 4 + 8 + 8 + 4 + 4 + 8 + 8;

inline void EncodeRequest(const ReadRequest& request, uint8_t (&out)[kReadRequestBytes]) {
  Writer(out).Put(kReadKind).Put(request.offset).Put(request.length);
}
inline void EncodeAnswer(const WireAnswer& a, uint8_t (&out)[kAnswerBytes]) {
  Writer(out)
      .Put(kAnswerKind)
      .Put(a.verdict)
      .Put(a.format)
      .Put(a.width)
      .Put(a.height)
      .Put(a.headerBytes)
      .Put(a.dataEnd)
      .Put(a.shownWidth)
      .Put(a.shownHeight)
      .Put(a.byteCount)
      .Put(a.neededBytes);
}
// The rest of an answer after its kind byte.
inline WireAnswer DecodeAnswer(const uint8_t* afterKind) {
  WireAnswer a;
  Reader(afterKind)
      .Get(a.verdict)
      .Get(a.format)
      .Get(a.width)
      .Get(a.height)
      .Get(a.headerBytes)
      .Get(a.dataEnd)
      .Get(a.shownWidth)
      .Get(a.shownHeight)
      .Get(a.byteCount)
      .Get(a.neededBytes);
  return a;
}
// The rest of a read request after its kind byte.
inline ReadRequest DecodeRequest(const uint8_t* afterKind) {
  ReadRequest r;
  Reader(afterKind).Get(r.offset).Get(r.length);
  return r;
}

}  // namespace reader_wire
