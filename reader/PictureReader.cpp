#include "PictureReader.h"

#include "ReaderAnswerCheck.h"
#include "ReaderProcess.h"
#include "ReaderWire.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

// A descriptor closed with its holder.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The descriptor moved above fd 4, close-on-exec (ReaderProcess needs both).
int Above4(int fd) {
  if (fd < 0 || fd > kAnswerFd) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kAnswerFd + 1);
  close(fd);
  return moved;
}

// One reader's run: its reads served, its time kept, its answer taken.
class Session {
 public:
  Session(const PictureReaderRequest& request, const PictureByteReader& read, ReaderProcess& process, int socket)
      : request_(request),
        read_(read),
        process_(process),
        socket_(socket),
        deadline_(Clock::now() + request.limits.time) {}

  enum class Outcome { answered, ended, outOfTime, malformed };
  // Serves the reader until it answers, ends, runs out of time or says something malformed.
  Outcome Serve(WireAnswer& answer) {
    uint8_t message[1 + std::max(kAnswerBytes - 1, kReadRequestBytes - 1)];
    for (;;) {
      const Wait wait = WaitFor(POLLIN);
      if (wait == Wait::outOfTime) return Outcome::outOfTime;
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

  // Waits for the reader to end within its time; false when it had to be killed.
  bool AwaitEnd() {
    while (!ended_) {
      if (WaitFor(0) == Wait::outOfTime) return false;
    }
    return true;
  }

 private:
  enum class Wait { ready, ended, outOfTime };

  // The socket closed or failed: the reader ends, or it is out of its time.
  Outcome Lost() { return AwaitEnd() ? Outcome::ended : Outcome::outOfTime; }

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
      pollfd fds[2] = {{process_.Pidfd(), POLLIN, 0}, {socket_, events, 0}};
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      const int ready = poll(fds, events != 0 ? 2 : 1, static_cast<int>(std::min<int64_t>(ms, INT_MAX)));
      if (ready < 0 && errno != EINTR) return Wait::outOfTime;
      if (ready <= 0) continue;
      // Bytes the reader sent before it ended are still read.
      if (events != 0 && fds[1].revents != 0) return Wait::ready;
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

  // The bytes asked for, within the picture and the reader's total; the time spent reading them
  // is not the reader's.
  std::optional<Outcome> Answer(const ReadRequest& request) {
    uint64_t length = 0;
    if (request.offset < request_.size) {
      length =
          std::min<uint64_t>({request.length, request_.size - request.offset,
                              request_.limits.mostReadBytes - std::min(readTotal_, request_.limits.mostReadBytes)});
    }
    if (buffer_.size() < kReadReplyBytes + length) buffer_.resize(kReadReplyBytes + length);
    uint64_t got = 0;
    if (length > 0) {
      const Clock::time_point begun = Clock::now();
      got = std::min(read_(request.offset, buffer_.data() + kReadReplyBytes, length), length);
      deadline_ += Clock::now() - begun;
    }
    readTotal_ += got;
    Writer(buffer_.data()).Put(static_cast<uint32_t>(got));
    if (!SendWhole(buffer_.data(), kReadReplyBytes + got)) return Lost();
    return std::nullopt;
  }

  const PictureReaderRequest& request_;
  const PictureByteReader& read_;
  ReaderProcess& process_;
  int socket_;
  Clock::time_point deadline_;
  // What a starved reader was given beyond its time.
  Clock::duration extended_{};
  uint64_t readTotal_ = 0;
  bool ended_ = false;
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

PictureReaderAnswer EndedWithout(PictureReaderEnd end, uint64_t peakBytes) {
  PictureReaderAnswer answer;
  answer.end = end;
  const bool tooLarge = end == PictureReaderEnd::outOfMemory || end == PictureReaderEnd::outOfTime;
  answer.verdict = tooLarge ? PictureVerdict::tooLarge : PictureVerdict::notPicture;
  answer.readerPeakBytes = peakBytes;
  return answer;
}

// How a reader that gave no answer ended.
PictureReaderEnd EndOf(const ReaderProcess::End& end) {
  if (end.killedHere) return PictureReaderEnd::outOfTime;
  if (WIFEXITED(end.status) && WEXITSTATUS(end.status) == kOutOfMemoryExit) return PictureReaderEnd::outOfMemory;
  // Its processor time's backstop.
  if (WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGXCPU) return PictureReaderEnd::outOfTime;
  return PictureReaderEnd::died;
}

}  // namespace

PictureReaderAnswer ReadInPictureReader(const PictureReaderRequest& request, const PictureByteReader& read) {
  return ReadInPictureReader(request, read, PictureReaderProgram());
}

PictureReaderAnswer ReadInPictureReader(const PictureReaderRequest& request, const PictureByteReader& read,
                                        const std::string& program) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return {};
  Fd ours(Above4(pair[0])), theirs(Above4(pair[1]));
  Fd answerFd(Above4(memfd_create("mirendale-picture-answer", MFD_CLOEXEC)));
  if (ours.get() < 0 || theirs.get() < 0 || answerFd.get() < 0) return {};
  std::optional<ReaderProcess> process =
      ReaderProcess::Start(program, ArgumentsOf(request), theirs.get(), answerFd.get());
  if (!process) return {};
  // The reader's end of the socket lives only in the reader: its end is seen as the socket's.
  theirs.Reset();
  Session session(request, read, *process, ours.get());
  WireAnswer wire;
  const Session::Outcome outcome = session.Serve(wire);
  bool ended = outcome == Session::Outcome::ended;
  if (outcome == Session::Outcome::answered) ended = session.AwaitEnd();
  if (!ended) process->Kill();
  const bool sentMore = ended && outcome == Session::Outcome::answered && session.SentMore();
  ours.Reset();
  const ReaderProcess::End end = process->Reap();
  switch (outcome) {
    case Session::Outcome::malformed:
      return EndedWithout(PictureReaderEnd::died, end.peakBytes);
    case Session::Outcome::outOfTime:
      return EndedWithout(PictureReaderEnd::outOfTime, end.peakBytes);
    case Session::Outcome::ended:
      return EndedWithout(EndOf(end), end.peakBytes);
    case Session::Outcome::answered:
      // An answer counts only from a reader that then exits 0 within its time.
      if (!ended) return EndedWithout(PictureReaderEnd::outOfTime, end.peakBytes);
      if (!WIFEXITED(end.status) || WEXITSTATUS(end.status) != 0) return EndedWithout(EndOf(end), end.peakBytes);
      if (sentMore) return EndedWithout(PictureReaderEnd::died, end.peakBytes);
      break;
  }
  // Only now, with the reader gone, are fd 4's bytes looked at: nothing changes them any more.
  struct stat held {};
  if (fstat(answerFd.get(), &held) != 0 || held.st_size < 0) return EndedWithout(PictureReaderEnd::died, end.peakBytes);
  PictureReaderAnswer answer;
  if (!TakeCheckedAnswer(wire, request, static_cast<uint64_t>(held.st_size), answer) ||
      !ReadAnswerBytes(answerFd.get(), wire.byteCount, answer.bytes)) {
    return EndedWithout(PictureReaderEnd::died, end.peakBytes);
  }
  answer.end = PictureReaderEnd::answered;
  answer.readerPeakBytes = end.peakBytes;
  return answer;
}

std::string PictureReaderProgram() { return LibexecProgram("MirendalePictureReader"); }

std::string LibexecProgram(const std::string& name) {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  std::string self(path, static_cast<size_t>(length));
  const size_t slash = self.rfind('/');
  if (slash == std::string::npos) return {};
  return self.substr(0, slash) + "/../libexec/" + name;
}
