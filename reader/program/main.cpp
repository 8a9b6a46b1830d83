// The picture reader: one found picture's judgement or decode, in a process of its own that gives
// up its rights and takes its limits before it reads a byte (ReaderWire.h: the wire;
// Confinement.h: the limits).

#include "AllocationWatch.h"
#include "Confinement.h"
#include "FitDecode.h"
#include "ParentBytes.h"
#include "ReaderTasks.h"
#include "ReaderWire.h"
#include "SystemCallFilter.h"

#include <QImageReader>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace {

// What a task needs that is opened from disk, loaded while files can still be opened: Qt's image
// plugins.
void LoadWhatTasksNeed() { QImageReader::supportedImageFormats(); }

void SendAnswer(const reader_wire::WireAnswer& answer) {
  uint8_t message[reader_wire::kAnswerBytes];
  reader_wire::EncodeAnswer(answer, message);
  const uint8_t* from = message;
  size_t count = sizeof message;
  while (count > 0) {
    const ssize_t sent = send(reader_wire::kSocketFd, from, count, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) _exit(1);
    from += sent;
    count -= static_cast<size_t>(sent);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<reader_wire::Arguments> arguments = reader_wire::ParseArguments(argc, argv);
  if (!arguments) return reader_wire::kNotConfinedExit;
  if (!GiveUpRights()) _exit(reader_wire::kNotConfinedExit);
  LoadWhatTasksNeed();
  InstallAllocationLimit(arguments->memoryBytes);
  if (!PutOnLimits(*arguments) || !PutOnSystemCallFilter()) _exit(reader_wire::kNotConfinedExit);
  ParentBytes bytes(reader_wire::kSocketFd, arguments->size);
  reader_wire::WireAnswer answer;
  try {
    answer = RunTask(*arguments, bytes);
  } catch (const std::bad_alloc&) {
    _exit(reader_wire::kOutOfMemoryExit);
  }
  // A decode that failed for want of memory is a picture too large, whatever it answered.
  if (AllocationFailed()) _exit(reader_wire::kOutOfMemoryExit);
  SendAnswer(answer);
  // No destructors: the answer is given, and nothing of the process is worth tidying.
  _exit(0);
}
