// A picture reader, lean or Qt's: one found picture's judgement or decode, in a process of its own
// that gives up its rights and takes its limits before it reads a byte (ReaderWire.h: the wire;
// Confinement.h: the limits; ReaderTasks.h: what each program reads).

#include "AllocationWatch.h"
#include "Confinement.h"
#include "ParentBytes.h"
#include "ReaderTasks.h"
#include "ReaderWire.h"
#include "SystemCallFilter.h"

#include <unistd.h>

#include <new>
#include <optional>
#include <string>

namespace {

void SendAnswer(const reader_wire::WireAnswer& answer) {
  uint8_t message[reader_wire::kAnswerBytes];
  reader_wire::EncodeAnswer(answer, message);
  SendToParent(reader_wire::kSocketFd, message, sizeof message);
}

// A spare's request, its first message; nullopt when its parent went or sent something else.
std::optional<PictureReaderRequest> ReceiveStartMessage() {
  uint8_t head[3];
  ReceiveFromParent(reader_wire::kSocketFd, head, sizeof head);
  if (head[0] != reader_wire::kStartKind) return std::nullopt;
  const size_t length = size_t{head[1]} | size_t{head[2]} << 8;
  if (length > reader_wire::kMostStartTextBytes) return std::nullopt;
  std::string text(length, '\0');
  ReceiveFromParent(reader_wire::kSocketFd, reinterpret_cast<uint8_t*>(text.data()), length);
  return reader_wire::ParseStartText(text);
}

}  // namespace

int main(int argc, char** argv) {
  // Started with its request, or as a spare ahead of it: it holds no rights from its start (its
  // spawn gave them up) and waits for the request on its socket.
  const bool spare = argc == 1;
  std::optional<PictureReaderRequest> request;
  if (!spare) {
    request = reader_wire::ParseArguments(argc, argv);
    if (!request) return reader_wire::kNotConfinedExit;
  }
  if (!HoldsNoRights()) _exit(reader_wire::kNotConfinedExit);
  if (spare) {
    request = ReceiveStartMessage();
    if (!request) _exit(reader_wire::kNotConfinedExit);
  }
  PrepareDecoders(*request);
  if (!PutOnLimits(*request) || !PutOnSystemCallFilter()) _exit(reader_wire::kNotConfinedExit);
  ExitWithCodeOnFaultAfterFailedAllocation(reader_wire::kOutOfMemoryExit);
  ParentBytes bytes(reader_wire::kSocketFd, request->size, request->limits.mostReadBytes);
  reader_wire::WireAnswer answer;
  try {
    answer = RunTask(*request, bytes);
  } catch (const std::bad_alloc&) {
    _exit(reader_wire::kOutOfMemoryExit);
  }
  // A decode that failed for want of memory is a picture too large, whatever it answered.
  if (AllocationFailed()) _exit(reader_wire::kOutOfMemoryExit);
  // The parent sends what was asked ahead before it reads the answer.
  bytes.Settle();
  SendAnswer(answer);
  // The parent reads this process's peak before it lets it go: it closes its end once it has.
  for (uint8_t byte; read(reader_wire::kSocketFd, &byte, 1) > 0;) {}
  // No destructors: the answer is given, and nothing of the process is worth tidying.
  _exit(0);
}
