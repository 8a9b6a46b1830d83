#include "PictureReader.h"

#include "ReaderAnswerCheck.h"
#include "ReaderProcess.h"
#include "ReaderStart.h"
#include "ReaderWire.h"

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
#include <climits>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
using namespace reader_wire;

// One reader's run: its reads served, its time kept, its answer taken.
class Session {
 public:
  Session(const PictureReaderRequest& request, const PictureByteReader& read, ReaderProcess& process, int socket)
      : request_(request),
        read_(read),
        process_(process),
        socket_(socket),
        begun_(Clock::now()),
        deadline_(begun_ + request.limits.time),
        blockBytes_(std::clamp<uint64_t>(request.readBlockBytes == 0 ? kDefaultReadBlockBytes : request.readBlockBytes,
                                         1, kMostReadLength)),
        mostCharged_(MostCharged(request.limits.mostReadBytes, blockBytes_)) {}

  enum class Outcome { answered, ended, outOfTime, malformed, tooManyReads, cancelled };
  // Serves the reader until it answers, ends, runs out of time or says something malformed.
  Outcome Serve(WireAnswer& answer) {
    uint8_t message[1 + std::max(kAnswerBytes - 1, kReadRequestBytes - 1)];
    for (;;) {
      const Wait wait = WaitFor(POLLIN);
      if (wait == Wait::outOfTime) return Outcome::outOfTime;
      if (wait == Wait::cancelled) return Outcome::cancelled;
      if (wait == Wait::ended) return Outcome::ended;
      if (!ReceiveWhole(message, 1)) return Lost();
      if (message[0] == kReadKind) {
        if (!ReceiveWhole(message + 1, kReadRequestBytes - 1)) return Lost();
        const ReadRequest request = DecodeRequest(message + 1);
        process_.NotePeak();
        if (request.length > kMostReadLength) return Outcome::malformed;
        const std::optional<Outcome> served = Answer(request);
        if (served) return *served;
      } else if (message[0] == kAnswerKind) {
        if (!ReceiveWhole(message + 1, kAnswerBytes - 1)) return Lost();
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
  bool Cancelled() const { return cancelled_; }

  // Waits for the reader to end within its time; false when it had to be killed.
  bool AwaitEnd() {
    while (!ended_) {
      const Wait wait = WaitFor(0);
      if (wait == Wait::outOfTime || wait == Wait::cancelled) return false;
    }
    return true;
  }

  // How a reader ended at its time: out of time, or busy when this process spent most of that
  // time answering its reads (a slow disk is never taken for a picture too large).
  PictureReaderEnd TimeEnd() const {
    return answering_ * 2 >= Clock::now() - begun_ ? PictureReaderEnd::busy : PictureReaderEnd::outOfTime;
  }

 private:
  enum class Wait { ready, ended, outOfTime, cancelled };

  // The socket closed or failed: the reader ends, or it is out of its time (or no longer wanted).
  Outcome Lost() {
    if (AwaitEnd()) return Outcome::ended;
    return cancelled_ ? Outcome::cancelled : Outcome::outOfTime;
  }

  // Until the socket is ready for `events` (none: until the process ends), the process ends or
  // its own time is up.
  Wait WaitFor(short events) {
    for (;;) {
      const Clock::duration left = deadline_ - Clock::now();
      if (left <= Clock::duration::zero()) {
        if (!Starved()) return Wait::outOfTime;
        // Looked at again from the deadline it was given.
        continue;
      }
      // The caller's cancel descriptor, then the socket (none when waiting only for the end).
      pollfd fds[3] = {{process_.Pidfd(), POLLIN, 0}, {request_.cancelFd, POLLIN, 0}, {socket_, events, 0}};
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      const int ready = poll(fds, events != 0 ? 3 : 2, static_cast<int>(std::min<int64_t>(ms, INT_MAX)));
      if (ready < 0 && errno != EINTR) return Wait::outOfTime;
      if (ready <= 0) continue;
      if (fds[1].revents != 0) {
        cancelled_ = true;
        return Wait::cancelled;
      }
      // Bytes the reader sent before it ended are still read.
      if (events != 0 && fds[2].revents != 0) return Wait::ready;
      if (fds[0].revents != 0) {
        ended_ = true;
        return Wait::ended;
      }
    }
  }

  // At its time, a reader is given the time it waited, ready to run, for a processor the
  // machine's other work held, up to two fifths of its time again (a tile's 10 s never pass 14 s, within
  // the 15 s a found picture may take): load makes no picture too large, while
  // one that kept a processor busy for its whole time (or sleeps) is ended at it.
  bool Starved() {
    const Clock::duration limit = request_.limits.time;
    const std::optional<std::chrono::milliseconds> waited = process_.WaitedForProcessor();
    if (!waited) return false;
    const Clock::duration owed = std::min<Clock::duration>(*waited, limit * 2 / 5) - extended_;
    // Steps of at least a twentieth of its time, so that it is not looked at in a tight loop.
    if (owed < limit / 20) return false;
    deadline_ += owed;
    extended_ += owed;
    return true;
  }

  bool ReceiveWhole(uint8_t* into, size_t count) {
    while (count > 0) {
      const ssize_t got = recv(socket_, into, count, MSG_DONTWAIT);
      if (got > 0) {
        into += got;
        count -= static_cast<size_t>(got);
        continue;
      }
      if (got == 0 || (errno != EAGAIN && errno != EINTR)) return false;
      if (errno == EAGAIN && WaitFor(POLLIN) != Wait::ready) return false;
    }
    return true;
  }

  bool SendWhole(const uint8_t* from, size_t count) {
    while (count > 0) {
      const ssize_t sent = send(socket_, from, count, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent > 0) {
        from += sent;
        count -= static_cast<size_t>(sent);
        continue;
      }
      if (sent == 0 || (errno != EAGAIN && errno != EINTR)) return false;
      // A reader that does not take its bytes spends its own time.
      if (errno == EAGAIN && WaitFor(POLLOUT) != Wait::ready) return false;
    }
    return true;
  }

  // The bytes asked for, within the picture and the reader's total, and only while what answering
  // costs stays within its bound; the time spent reading them is the reader's.
  std::optional<Outcome> Answer(const ReadRequest& request) {
    uint64_t length = 0;
    if (request.offset < request_.size) {
      length =
          std::min<uint64_t>({request.length, request_.size - request.offset,
                              request_.limits.mostReadBytes - std::min(readTotal_, request_.limits.mostReadBytes)});
    }
    if (!Charge(request.offset, length)) return Outcome::tooManyReads;
    if (buffer_.size() < kReadReplyBytes + length) buffer_.resize(kReadReplyBytes + length);
    uint64_t got = 0;
    if (length > 0) {
      const Clock::time_point begun = Clock::now();
      got = std::min(read_(request.offset, buffer_.data() + kReadReplyBytes, length), length);
      answering_ += Clock::now() - begun;
    }
    readTotal_ += got;
    Writer(buffer_.data()).Put(static_cast<uint32_t>(got));
    if (!SendWhole(buffer_.data(), kReadReplyBytes + got)) return Lost();
    return std::nullopt;
  }

  // The most answering a reader may cost: a multiple of its total (of a block at least).
  static uint64_t MostCharged(uint64_t mostReadBytes, uint64_t blockBytes) {
    const uint64_t base = std::max(mostReadBytes, blockBytes);
    return base > UINT64_MAX / kReadCostFactor ? UINT64_MAX : base * kReadCostFactor;
  }

  // Charges a request for `length` bytes at `offset`: every block of the source it reaches but
  // the one the last request left held, at least kLeastReadCharge. False, and nothing read, once
  // the charges would pass their bound.
  bool Charge(uint64_t offset, uint64_t length) {
    uint64_t charge = kLeastReadCharge;
    uint64_t last = held_;
    if (length > 0) {
      const uint64_t first = offset / blockBytes_;
      last = (offset + length - 1) / blockBytes_;
      charge = std::max(charge, (last - first + (first == held_ ? 0 : 1)) * blockBytes_);
    }
    if (charge > mostCharged_ - charged_) return false;
    charged_ += charge;
    held_ = last;
    return true;
  }

  const PictureReaderRequest& request_;
  const PictureByteReader& read_;
  ReaderProcess& process_;
  int socket_;
  const Clock::time_point begun_;
  Clock::time_point deadline_;
  // What a starved reader was given beyond its time.
  Clock::duration extended_{};
  // The time spent reading the bytes it asked for.
  Clock::duration answering_{};
  uint64_t readTotal_ = 0;
  // What answering has cost, in blocks of the source, and the most it may.
  const uint64_t blockBytes_;
  const uint64_t mostCharged_;
  uint64_t charged_ = 0;
  // The block the last request left held; none at first.
  uint64_t held_ = UINT64_MAX;
  bool ended_ = false;
  bool cancelled_ = false;
  std::vector<uint8_t> buffer_;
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

// One reader's run of `program`. `forQtReader` is set for the lean reader's hand-over (only where
// `handOverAllowed`): an answer of nothing but that verdict.
PictureReaderAnswer RunReader(const PictureReaderRequest& request, const PictureByteReader& read,
                              const std::string& program, bool handOverAllowed, bool& forQtReader) {
  forQtReader = false;
  std::optional<ReadyReader> ready = StartReaderFor(program, request);
  // Without descriptors to spare, or without its program, the reader says nothing of the picture.
  if (!ready) return EndedWithout(PictureReaderEnd::notStarted);
  std::optional<ReaderProcess>& process = ready->process;
  Fd& ours = ready->socket;
  const Fd& answerFd = ready->answer;
  Session session(request, read, *process, ours.get());
  WireAnswer wire;
  const Session::Outcome outcome = session.Serve(wire);
  bool ended = outcome == Session::Outcome::ended;
  if (outcome == Session::Outcome::answered) ended = session.AwaitEnd();
  // Looked at when its time ran out, before the kill and the reap.
  const PictureReaderEnd timeEnd = session.TimeEnd();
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
  PictureReaderAnswer lean = RunReader(request, read, programs.lean, !programs.qt.empty(), forQtReader);
  if (!forQtReader) return lean;
  // The Qt reader for the time the lean one left: the request's time bounds both.
  PictureReaderRequest rest = request;
  rest.limits.time -= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  if (rest.limits.time <= std::chrono::milliseconds::zero())
    return EndedWithout(PictureReaderEnd::outOfTime, lean.readerPeakBytes);
  PictureReaderAnswer qt = RunReader(rest, read, programs.qt, false, forQtReader);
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
