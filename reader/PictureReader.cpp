#include "PictureReader.h"

#include "ReaderAnswerCheck.h"
#include "ReaderProcess.h"
#include "ReaderStart.h"
#include "ReaderWire.h"
#include "ReadServing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
using namespace reader_wire;

// One reader's run: its reads served (ReadServing.h), its answer taken.
class Session {
 public:
  Session(const PictureReaderRequest& request, const PictureByteReader& read, ReadAllowance& allowance,
          ReaderProcess& process, int socket)
      : process_(process), socket_(socket), server_(socket, process, request.cancelFd, read, allowance) {
    server_.Begin(request.limits.time);
  }

  enum class Outcome { answered, ended, outOfTime, malformed, tooManyReads, cancelled };
  // Serves the reader until it answers, ends, runs out of time or says something malformed.
  Outcome Serve(WireAnswer& answer) {
    uint8_t message[kAnswerBytes];
    for (;;) {
      const ReadServer::Wait wait = server_.WaitFor(POLLIN);
      if (wait == ReadServer::Wait::outOfTime) return Outcome::outOfTime;
      if (wait == ReadServer::Wait::cancelled) return Outcome::cancelled;
      if (wait == ReadServer::Wait::ended) return Outcome::ended;
      if (!server_.ReceiveWhole(message, 1)) return Lost();
      if (message[0] == kReadKind) {
        process_.NotePeak();
        switch (server_.ServeRead()) {
          case ReadServer::Served::answered:
            break;
          case ReadServer::Served::lost:
            return Lost();
          case ReadServer::Served::malformed:
            return Outcome::malformed;
          case ReadServer::Served::tooManyReads:
            return Outcome::tooManyReads;
        }
      } else if (message[0] == kAnswerKind) {
        if (!server_.ReceiveWhole(message + 1, kAnswerBytes - 1)) return Lost();
        answer = DecodeAnswer(message + 1);
        // The reader waits for this end to close before it exits: its peak is still there to read.
        process_.NotePeak(true);
        shutdown(socket_, SHUT_WR);
        return Outcome::answered;
      } else {
        return Outcome::malformed;
      }
    }
  }

  // Whether the reader sent anything after its answer (once it has ended).
  bool SentMore() {
    uint8_t byte;
    return recv(socket_, &byte, 1, MSG_DONTWAIT) > 0;
  }

  // The caller no longer wanted the answer.
  bool Cancelled() const { return server_.Cancelled(); }

  // Waits for the reader to end within its time; false when it had to be killed.
  bool AwaitEnd() { return server_.AwaitEnd(); }

  // How a reader ended at its time: out of time, or busy when most of that time went to this
  // process answering its reads (a slow disk) or to either of them waiting for a processor (a
  // load): neither is taken for a picture too large.
  PictureReaderEnd TimeEnd() const {
    return server_.MostlyHeldBack() ? PictureReaderEnd::busy : PictureReaderEnd::outOfTime;
  }

 private:
  // The socket closed or failed: the reader ends, or it is out of its time (or no longer wanted).
  Outcome Lost() {
    if (AwaitEnd()) return Outcome::ended;
    return server_.Cancelled() ? Outcome::cancelled : Outcome::outOfTime;
  }

  ReaderProcess& process_;
  int socket_;
  ReadServer server_;
};

bool ReadAnswerBytes(int fd, uint64_t count, std::vector<uint8_t>& into) {
  into.resize(count);
  uint64_t done = 0;
  while (done < count) {
    const ssize_t got = pread(fd, into.data() + done, count - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<uint64_t>(got);
  }
  return true;
}

PictureReaderAnswer EndedWithout(PictureReaderEnd end, uint64_t peakBytes = 0) {
  PictureReaderAnswer answer;
  answer.end = end;
  const bool tooLarge = end == PictureReaderEnd::outOfMemory || end == PictureReaderEnd::outOfTime ||
                        end == PictureReaderEnd::tooManyReads;
  answer.verdict = tooLarge                 ? PictureVerdict::tooLarge
                   : ReaderCouldNotRun(end) ? PictureVerdict::unjudged
                                            : PictureVerdict::notPicture;
  answer.readerPeakBytes = peakBytes;
  return answer;
}

// How a reader that gave no answer ended.
PictureReaderEnd EndOf(const ReaderProcess::End& end) {
  if (end.killedHere) return PictureReaderEnd::outOfTime;
  // It refused to run unconfined before it read a byte: nothing is said of the picture.
  if (WIFEXITED(end.status) && WEXITSTATUS(end.status) == kNotConfinedExit) return PictureReaderEnd::notStarted;
  if (WIFEXITED(end.status) && WEXITSTATUS(end.status) == kOutOfMemoryExit) return PictureReaderEnd::outOfMemory;
  // Its processor time's backstop.
  if (WIFEXITED(end.status) && WEXITSTATUS(end.status) == kOutOfTimeExit) return PictureReaderEnd::outOfTime;
  if (WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGXCPU) return PictureReaderEnd::outOfTime;
  return PictureReaderEnd::died;
}

// Whether a caller's cancel descriptor says the answer is no longer wanted.
bool CancelledBy(int cancelFd) {
  pollfd fd{cancelFd, POLLIN, 0};
  return cancelFd >= 0 && poll(&fd, 1, 0) == 1;
}

// One reader's run of `program`, its reads within `allowance`. `forQtReader` is set for the lean
// reader's hand-over (only where `handOverAllowed`): an answer of nothing but that verdict.
PictureReaderAnswer RunReader(const PictureReaderRequest& request, const PictureByteReader& read,
                              ReadAllowance& allowance, const std::string& program, bool handOverAllowed,
                              bool& forQtReader) {
  forQtReader = false;
  std::optional<ReadyReader> ready = StartReaderFor(program, request);
  // Without descriptors to spare, or without its program, the reader says nothing of the picture.
  if (!ready) return EndedWithout(PictureReaderEnd::notStarted);
  std::optional<ReaderProcess>& process = ready->process;
  Fd& ours = ready->socket;
  const Fd& answerFd = ready->answer;
  Session session(request, read, allowance, *process, ours.get());
  WireAnswer wire;
  const Session::Outcome outcome = session.Serve(wire);
  bool ended = outcome == Session::Outcome::ended;
  if (outcome == Session::Outcome::answered) ended = session.AwaitEnd();
  // Looked at when its time ran out, before the kill and the reap; of a reader that ended by
  // itself, nothing is said by its time (its processor times and the machine's go unread).
  const PictureReaderEnd timeEnd = ended ? PictureReaderEnd::died : session.TimeEnd();
  if (!ended) process->Kill();
  const bool sentMore = ended && outcome == Session::Outcome::answered && session.SentMore();
  ours.Reset();
  const ReaderProcess::End end = process->Reap();
  switch (outcome) {
    case Session::Outcome::malformed:
      return EndedWithout(PictureReaderEnd::died, end.peakBytes);
    case Session::Outcome::tooManyReads:
      return EndedWithout(PictureReaderEnd::tooManyReads, end.peakBytes);
    case Session::Outcome::outOfTime:
      return EndedWithout(timeEnd, end.peakBytes);
    case Session::Outcome::cancelled:
      return EndedWithout(PictureReaderEnd::cancelled, end.peakBytes);
    case Session::Outcome::ended:
      return EndedWithout(EndOf(end), end.peakBytes);
    case Session::Outcome::answered:
      // An answer counts only from a reader that then exits 0 within its time.
      if (!ended) return EndedWithout(session.Cancelled() ? PictureReaderEnd::cancelled : timeEnd, end.peakBytes);
      if (!WIFEXITED(end.status) || WEXITSTATUS(end.status) != 0) return EndedWithout(EndOf(end), end.peakBytes);
      if (sentMore) return EndedWithout(PictureReaderEnd::died, end.peakBytes);
      break;
  }
  // Only now, with the reader gone, are fd 4's bytes looked at: nothing changes them any more.
  struct stat held {};
  if (fstat(answerFd.get(), &held) != 0 || held.st_size < 0) return EndedWithout(PictureReaderEnd::died, end.peakBytes);
  if (wire.verdict == kForQtReaderVerdict) {
    forQtReader = handOverAllowed && held.st_size == 0 && wire.byteCount == 0;
    return EndedWithout(PictureReaderEnd::died, end.peakBytes);
  }
  if (wire.verdict == kNeedsMemoryVerdict) {
    PictureReaderAnswer answer = EndedWithout(PictureReaderEnd::died, end.peakBytes);
    const uint64_t needed = CheckedNeededBytes(wire, request, static_cast<uint64_t>(held.st_size));
    if (needed != 0) {
      answer = EndedWithout(PictureReaderEnd::outOfMemory, end.peakBytes);
      answer.neededBytes = needed;
    }
    return answer;
  }
  PictureReaderAnswer answer;
  if (!TakeCheckedAnswer(wire, request, static_cast<uint64_t>(held.st_size), answer) ||
      !ReadAnswerBytes(answerFd.get(), wire.byteCount, answer.bytes)) {
    return EndedWithout(PictureReaderEnd::died, end.peakBytes);
  }
  answer.end = PictureReaderEnd::answered;
  answer.readerPeakBytes = end.peakBytes;
  return answer;
}

}  // namespace

std::string LibexecProgram(const std::string& name) {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  std::string self(path, static_cast<size_t>(length));
  const size_t slash = self.rfind('/');
  if (slash == std::string::npos) return {};
  return self.substr(0, slash) + "/../libexec/" + name;
}

PictureReaderAnswer ReadInPictureReader(const PictureReaderRequest& request, const PictureByteReader& read) {
  return ReadInPictureReader(request, read, PictureReaderPrograms{PictureReaderProgram(), PictureReaderQtProgram()});
}

PictureReaderAnswer ReadInPictureReader(const PictureReaderRequest& request, const PictureByteReader& read,
                                        const PictureReaderPrograms& programs) {
  const Clock::time_point start = Clock::now();
  // A caller that no longer wants the answer starts no reader.
  if (CancelledBy(request.cancelFd)) return EndedWithout(PictureReaderEnd::cancelled, 0);
  bool forQtReader = false;
  // One allowance for the picture, whichever reader reads it: the Qt reader a picture is handed to
  // reads within what the lean one left.
  ReadAllowance allowance(request.size, request.limits.mostReadBytes, request.readBlockBytes,
                          ReadAllowance::PastTotal::answerNothing, request.limits.mostUnusedReadBytes);
  PictureReaderAnswer lean = RunReader(request, read, allowance, programs.lean, !programs.qt.empty(), forQtReader);
  if (!forQtReader) return lean;
  // The Qt reader for the time the lean one left: the request's time bounds both.
  PictureReaderRequest rest = request;
  rest.limits.time -= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  rest.limits.mostReadBytes = allowance.Left();
  if (rest.limits.time <= std::chrono::milliseconds::zero())
    return EndedWithout(PictureReaderEnd::outOfTime, lean.readerPeakBytes);
  PictureReaderAnswer qt = RunReader(rest, read, allowance, programs.qt, false, forQtReader);
  qt.readerPeakBytes = std::max(qt.readerPeakBytes, lean.readerPeakBytes);
  return qt;
}

PictureReaderAnswer ReadInPictureReader(const PictureReaderRequest& request, const PictureByteReader& read,
                                        const std::string& program) {
  return ReadInPictureReader(request, read, PictureReaderPrograms{program, {}});
}

std::string PictureReaderProgram() { return LibexecProgram("MirendalePictureReader"); }

void KeepPictureReadersReady() {
  KeepSpareReaders(PictureReaderProgram(), 2);
  // A picture handed over waits for no Qt to load either.
  KeepSpareReaders(PictureReaderQtProgram(), 1);
}

std::string PictureReaderQtProgram() { return LibexecProgram("MirendalePictureReaderQt"); }

PictureReaderCancel::PictureReaderCancel() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PictureReaderCancel::~PictureReaderCancel() {
  if (fd_ >= 0) close(fd_);
}

void PictureReaderCancel::Cancel() {
  const uint64_t one = 1;
  if (fd_ >= 0) (void)!write(fd_, &one, sizeof one);
}

bool PictureReaderCancel::Cancelled() const { return CancelledBy(fd_); }
