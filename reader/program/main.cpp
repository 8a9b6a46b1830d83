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

#include <QBuffer>
#include <QImageReader>
#include <QThreadPool>

#include <unistd.h>

#include <new>

namespace {

// Qt's image plugins of the formats the application shows (PNG, BMP and PNM readers are Qt's
// own), loaded while files can still be opened; a judgement needs only those of the formats no
// header reader here reads, which Qt tells from the content. Another plugin's load fails under
// the filter: its format, which the application does not show, is read by none.
constexpr const char* kQtOnlyFormats[] = {"ico", "icns", "tga"};
constexpr const char* kJudgedFormats[] = {"jpeg", "gif", "tiff", "webp"};

void LoadPlugin(const char* format) {
  QBuffer none;
  none.open(QIODevice::ReadOnly);
  QImageReader reader(&none, format);
  // Only that format's plugin: none other is tried on the empty bytes.
  reader.setAutoDetectImageFormat(false);
  reader.canRead();
}

void LoadWhatTasksNeed(PictureReaderTask task) {
  for (const char* format : kQtOnlyFormats) LoadPlugin(format);
  if (task != PictureReaderTask::judge) {
    for (const char* format : kJudgedFormats) LoadPlugin(format);
  }
  QThreadPool::globalInstance()->setMaxThreadCount(kPoolThreads);
}

void SendAnswer(const reader_wire::WireAnswer& answer) {
  uint8_t message[reader_wire::kAnswerBytes];
  reader_wire::EncodeAnswer(answer, message);
  SendToParent(reader_wire::kSocketFd, message, sizeof message);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<PictureReaderRequest> request = reader_wire::ParseArguments(argc, argv);
  if (!request) return reader_wire::kNotConfinedExit;
  if (!HoldsNoRights()) _exit(reader_wire::kNotConfinedExit);
  LoadWhatTasksNeed(request->task);
  InstallAllocationLimit(request->limits.memoryBytes);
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
  SendAnswer(answer);
  // The parent reads this process's peak before it lets it go: it closes its end once it has.
  for (uint8_t byte; read(reader_wire::kSocketFd, &byte, 1) > 0;) {}
  // No destructors: the answer is given, and nothing of the process is worth tidying.
  _exit(0);
}
