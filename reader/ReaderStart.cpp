#include "ReaderStart.h"

#include "DescriptorRoom.h"
#include "ReaderWire.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace reader_wire;

std::optional<ReadyReader> Started(const std::string& program, const std::vector<std::string>& arguments) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
  ReadyReader ready;
  ready.socket = Fd(DescriptorAbove4(pair[0]));
  const Fd theirs(DescriptorAbove4(pair[1]));
  ready.answer = Fd(DescriptorAbove4(memfd_create("mirendale-picture-answer", MFD_CLOEXEC)));
  if (ready.socket.get() < 0 || theirs.get() < 0 || ready.answer.get() < 0) return std::nullopt;
  std::optional<ReaderProcess> process = ReaderProcess::Start(program, arguments, theirs.get(), ready.answer.get());
  if (!process) return std::nullopt;
  ready.process.emplace(std::move(*process));
  // The reader's end of the socket lives only in the reader (closed here on return): its end is
  // seen as the socket's.
  return ready;
}

// The spares, of one program.
struct Spares {
  std::mutex mutex;
  std::string program;
  size_t count = 0;
  std::vector<ReadyReader> ready;
};

// Those of the lean reader and of the Qt reader.
constexpr int kKinds = 2;
Spares* TheSpares() {
  // Never destroyed: a reader may be asked for as the process exits.
  static Spares* spares = new Spares[kKinds];
  return spares;
}

// The spares of `program`; nullptr when none are kept for it.
Spares* SparesOf(const std::string& program) {
  Spares* spares = TheSpares();
  for (int k = 0; k < kKinds; ++k) {
    const std::lock_guard lock(spares[k].mutex);
    if (spares[k].count > 0 && spares[k].program == program) return &spares[k];
  }
  return nullptr;
}

// Started while the lock is not held: a start waits for the program's exec. Only while the
// process is well within its open-file limit; past it, those waiting are let go.
void Refill(Spares& spares) {
  {
    // Killed and reaped once the lock is given back.
    std::vector<ReadyReader> letGo;
    const std::lock_guard lock(spares.mutex);
    if (!spares.ready.empty() && !RoomForSpareDescriptors(0)) letGo.swap(spares.ready);
  }
  for (;;) {
    std::string program;
    {
      const std::lock_guard lock(spares.mutex);
      if (spares.ready.size() >= spares.count) return;
      program = spares.program;
    }
    if (!RoomForSpareDescriptors(kSpareDescriptors)) return;
    std::optional<ReadyReader> spare = Started(program, {});
    if (!spare) return;
    const std::lock_guard lock(spares.mutex);
    if (spares.ready.size() >= spares.count) return;
    spares.ready.push_back(std::move(*spare));
  }
}

constexpr std::chrono::seconds kLookAgain{2};

// The one thread that starts spares. A reader ends with the thread that started it (its
// parent-death signal follows the thread), so a spare is never started by a caller's thread, which
// may end (a pool's idle thread) while the spare waits or, taken, reads.
class SpareStarter {
 public:
  static SpareStarter& Instance() {
    // Never destroyed, its thread never joined: it lives as long as the process.
    static SpareStarter* starter = new SpareStarter;
    return *starter;
  }
  void Wake() {
    {
      const std::lock_guard lock(mutex_);
      wanted_ = true;
    }
    wake_.notify_one();
  }

 private:
  SpareStarter() { std::thread([this] { Run(); }).detach(); }
  void Run() {
    for (;;) {
      {
        // Woken by a take, and now and then to let spares go once the process's own descriptors
        // (a window's, a run's) have grown past the room they leave.
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, kLookAgain, [this] { return wanted_; });
        wanted_ = false;
      }
      for (int k = 0; k < kKinds; ++k) Refill(TheSpares()[k]);
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  bool wanted_ = false;
};

bool Ended(const ReaderProcess& process) {
  pollfd fd{process.Pidfd(), POLLIN, 0};
  return poll(&fd, 1, 0) != 0;
}

// A spare still waiting, given the request; nullopt when there is none.
std::optional<ReadyReader> TakeSpare(Spares& spares, const std::string& program, const PictureReaderRequest& request) {
  for (;;) {
    std::optional<ReadyReader> spare;
    {
      const std::lock_guard lock(spares.mutex);
      if (spares.count == 0 || program != spares.program || spares.ready.empty()) return std::nullopt;
      spare.emplace(std::move(spares.ready.back()));
      spares.ready.pop_back();
    }
    // One that ended meanwhile (killed from outside) is no reader of this picture: the next.
    if (Ended(*spare->process)) continue;
    const std::vector<uint8_t> message = EncodeStartMessage(request);
    if (send(spare->socket.get(), message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL) !=
        static_cast<ssize_t>(message.size()))
      continue;
    return spare;
  }
}

}  // namespace

std::optional<ReadyReader> StartReaderFor(const std::string& program, const PictureReaderRequest& request) {
  Spares* spares = SparesOf(program);
  if (spares == nullptr) return Started(program, ArgumentsOf(request));
  std::optional<ReadyReader> spare = TakeSpare(*spares, program, request);
  // A new spare in its place, loading while this one reads.
  SpareStarter::Instance().Wake();
  if (spare) return spare;
  return Started(program, ArgumentsOf(request));
}

void KeepSpareReaders(const std::string& program, int count) {
  Spares* spares = TheSpares();
  for (int k = 0; k < kKinds; ++k) {
    {
      const std::lock_guard lock(spares[k].mutex);
      if (spares[k].count > 0 && spares[k].program != program) continue;
      spares[k].program = program;
      spares[k].count = count > 0 ? static_cast<size_t>(count) : 0;
    }
    SpareStarter::Instance().Wake();
    return;
  }
}
