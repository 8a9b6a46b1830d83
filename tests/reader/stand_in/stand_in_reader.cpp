// A reader gone wrong, started by the tests in place of the picture reader: what it does is chosen
// by the aimKB of its arguments (StandIn below), the rest it takes as the reader does.

#include "ReaderWire.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

enum StandIn : int64_t {
  hangs = 1,          // reads nothing, answers nothing
  crashes = 2,        // a fault
  widerThanRoom = 3,  // a fitted picture one pixel wider than the room
  bytesUnsaid = 4,    // writes more bytes to fd 4 than it says
  unknownKind = 5,    // a message of no kind the wire has
  readsAll = 6,       // reads 1000 bytes at a time until nothing comes; answers the total as headerBytes
  readsFive = 7,      // five reads of a byte, then an answer
  answersTwice = 8,   // bytes after its answer
  spins = 9,          // keeps a processor busy, answers nothing
  // Reads 1000 bytes at a time until nothing comes; hands the picture to the Qt reader when it
  // read anything, answers the total as headerBytes when it could read nothing:
  readsThenHandsOver = 10,
  notConfined = 11,  // exits as a reader that could not confine itself
  // Reads a byte at a time without end, until its parent stops answering:
  readsSpread = 20,       // at offsets spread over the whole file
  readsAlternating = 21,  // at its first byte and its last in turn
  readsOnceThenSpread = 22,  // the whole file once, in blocks, then as readsSpread
};

void Send(const uint8_t* bytes, size_t count) {
  if (send(reader_wire::kSocketFd, bytes, count, MSG_NOSIGNAL) != static_cast<ssize_t>(count)) _exit(1);
}

void Receive(uint8_t* into, size_t count) {
  while (count > 0) {
    const ssize_t got = read(reader_wire::kSocketFd, into, count);
    if (got <= 0) _exit(1);
    into += got;
    count -= static_cast<size_t>(got);
  }
}

uint32_t ReadAt(uint64_t offset, uint32_t length) {
  uint8_t request[reader_wire::kReadRequestBytes];
  reader_wire::EncodeRequest({offset, length}, request);
  Send(request, sizeof request);
  uint8_t reply[reader_wire::kReadReplyBytes];
  Receive(reply, sizeof reply);
  uint32_t got = 0;
  reader_wire::Reader(reply).Get(got);
  std::vector<uint8_t> bytes(got);
  Receive(bytes.data(), got);
  return got;
}

void Answer(const reader_wire::WireAnswer& answer) {
  uint8_t message[reader_wire::kAnswerBytes];
  reader_wire::EncodeAnswer(answer, message);
  Send(message, sizeof message);
}

reader_wire::WireAnswer Drawn(uint32_t width, uint32_t height, uint64_t byteCount) {
  reader_wire::WireAnswer answer;
  answer.verdict = static_cast<uint8_t>(PictureVerdict::draw);
  answer.shownWidth = width;
  answer.shownHeight = height;
  answer.byteCount = byteCount;
  return answer;
}

void WritePicture(uint64_t count) {
  const std::vector<uint8_t> bytes(count, 0x7F);
  if (write(reader_wire::kAnswerFd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<PictureReaderRequest> a = reader_wire::ParseArguments(argc, argv);
  if (!a) return 2;
  switch (a->aimKB) {
    case hangs:
      for (;;) pause();
    case spins:
      for (;;) asm volatile("" ::: "memory");
    case crashes:
      raise(SIGSEGV);
      return 1;
    case notConfined:
      return reader_wire::kNotConfinedExit;
    case widerThanRoom: {
      const uint32_t width = a->width + 1, height = a->height;
      WritePicture(uint64_t{width} * height * 4);
      Answer(Drawn(width, height, uint64_t{width} * height * 4));
      return 0;
    }
    case bytesUnsaid: {
      const uint64_t count = uint64_t{a->width} * a->height * 4;
      WritePicture(count + 4);
      Answer(Drawn(a->width, a->height, count));
      return 0;
    }
    case unknownKind: {
      const uint8_t kind = 'X';
      Send(&kind, 1);
      return 0;
    }
    case readsAll: {
      reader_wire::WireAnswer answer;
      answer.verdict = static_cast<uint8_t>(PictureVerdict::notPicture);
      for (uint32_t got; (got = ReadAt(answer.headerBytes, 1000)) > 0;) answer.headerBytes += got;
      Answer(answer);
      return 0;
    }
    case readsThenHandsOver: {
      reader_wire::WireAnswer answer;
      answer.verdict = static_cast<uint8_t>(PictureVerdict::notPicture);
      for (uint32_t got; (got = ReadAt(answer.headerBytes, 1000)) > 0;) answer.headerBytes += got;
      if (answer.headerBytes > 0) answer = {reader_wire::kForQtReaderVerdict};
      Answer(answer);
      return 0;
    }
    case readsFive: {
      reader_wire::WireAnswer answer;
      answer.verdict = static_cast<uint8_t>(PictureVerdict::notPicture);
      for (int k = 0; k < 5; ++k) answer.headerBytes += ReadAt(static_cast<uint64_t>(k), 1);
      Answer(answer);
      return 0;
    }
    case readsOnceThenSpread:
      for (uint64_t at = 0; at < a->size && ReadAt(at, 64 * 1024) > 0;) at += 64 * 1024;
      [[fallthrough]];
    case readsSpread:
      // A step of a prime number of bytes past 64 KiB: every read lands in another block.
      for (uint64_t k = 0;; ++k) ReadAt(a->size > 0 ? (k * 65599) % a->size : 0, 1);
    case readsAlternating:
      for (uint64_t k = 0;; ++k) ReadAt(k % 2 == 0 || a->size == 0 ? 0 : a->size - 1, 1);
    case answersTwice: {
      reader_wire::WireAnswer answer;
      answer.verdict = static_cast<uint8_t>(PictureVerdict::notPicture);
      Answer(answer);
      Answer(answer);
      return 0;
    }
    default:
      return 2;
  }
}
