// A parent of one reader: starts the program it is given as a reader that hangs (the stand-in's
// first case) through the product's spawn, says the reader's pid on stdout and waits to be killed.

#include "PictureReader.h"
#include "ReaderProcess.h"
#include "ReaderWire.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace {

int Above4(int fd) {
  if (fd < 0 || fd > reader_wire::kAnswerFd) return fd;
  const int above = fcntl(fd, F_DUPFD_CLOEXEC, reader_wire::kAnswerFd + 1);
  close(fd);
  return above;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 1;
  const int theirs = Above4(pair[1]);
  const int answer = Above4(memfd_create("reader-parent-answer", MFD_CLOEXEC));
  PictureReaderRequest request;
  request.task = PictureReaderTask::fit;
  request.size = 100;
  request.width = request.height = 16;
  request.aimKB = 1;
  request.limits = {64ull << 20, std::chrono::seconds(60), 100};
  std::optional<ReaderProcess> reader =
      ReaderProcess::Start(argv[1], reader_wire::ArgumentsOf(request), theirs, answer);
  if (!reader) return 1;
  std::printf("%d\n", static_cast<int>(reader->Pid()));
  std::fflush(stdout);
  for (;;) pause();
}
