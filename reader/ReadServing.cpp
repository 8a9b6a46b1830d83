#include "ReadServing.h"

#include "PictureReader.h"
#include "ReaderProcess.h"
#include "ReaderWire.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {

// The most answering may cost: a multiple of the total (of a block at least).
uint64_t MostCharged(uint64_t mostReadBytes, uint64_t blockBytes) {
  const uint64_t base = std::max(mostReadBytes, blockBytes);
  return base > UINT64_MAX / kReadCostFactor ? UINT64_MAX : base * kReadCostFactor;
}

}  // namespace

ReadAllowance::ReadAllowance(uint64_t size, uint64_t mostReadBytes, uint64_t blockBytes, PastTotal pastTotal,
                             uint64_t mostUnusedBytes)
    : size_(size),
      mostReadBytes_(mostReadBytes),
      blockBytes_(std::clamp<uint64_t>(blockBytes == 0 ? kDefaultReadBlockBytes : blockBytes, 1,
                                       reader_wire::kMostReadLength)),
      mostCharged_(MostCharged(mostReadBytes, blockBytes_)),
      pastTotal_(pastTotal),
      mostUnusedBytes_(mostUnusedBytes) {}

// A request is charged every block of the source it reaches but the one the last request left
// held (as the volume readers keep their last block), and never less than kLeastReadCharge, so
// that the requests are bounded too.
std::optional<uint64_t> ReadAllowance::Take(uint64_t offset, uint64_t length) {
  uint64_t within = offset < size_ ? std::min(length, size_ - offset) : 0;
  const uint64_t left = Left();
  if (within > left && pastTotal_ == PastTotal::end) return std::nullopt;
  within = std::min(within, left);
  uint64_t charge = kLeastReadCharge;
  uint64_t last = held_;
  if (within > 0) {
    const uint64_t first = offset / blockBytes_;
    last = (offset + within - 1) / blockBytes_;
    charge = std::max(charge, (last - first + (first == held_ ? 0 : 1)) * blockBytes_);
  }
  if (charge > mostCharged_ - charged_) return std::nullopt;
  // The blocks read for bytes it did not take, on their own bound.
  const uint64_t taken = readBytes_ + within;
  if (charged_ + charge > taken && charged_ + charge - taken > mostUnusedBytes_) return std::nullopt;
  charged_ += charge;
  held_ = last;
  return within;
}

void ReadAllowance::Renew() {
  readBytes_ = 0;
  charged_ = 0;
}

ReadServer::ReadServer(int socket, ReaderProcess& process, int cancelFd, const PictureByteReader& read,
                       ReadAllowance& allowance, ReadingTime readingTime)
    : socket_(socket),
      process_(process),
      cancelFd_(cancelFd),
      read_(read),
      allowance_(allowance),
      readingTime_(readingTime) {}

void ReadServer::Begin(std::chrono::milliseconds time) {
  begun_ = Clock::now();
  time_ = time;
  deadline_ = begun_ + time;
  extended_ = answering_ = Clock::duration::zero();
  programBefore_ = process_.TimesOnProcessors().value_or(ProcessorTimes{});
  ownBefore_ = TaskProcessorTimes("/proc/thread-self/schedstat");
  stealBefore_ = ReadMachineSteal();
}

ReadServer::Clock::duration ReadServer::ProgramHeldBack() const {
  const std::optional<ProcessorTimes> now = process_.TimesOnProcessors();
  if (!now) return Clock::duration::zero();
  Clock::duration held = now->waited - std::min(now->waited, programBefore_.waited);
  const std::optional<MachineSteal> steal = ReadMachineSteal();
  if (steal && stealBefore_)
    held += HeldByHost(now->ran - std::min(now->ran, programBefore_.ran), *stealBefore_, *steal);
  return held;
}

ReadServer::Wait ReadServer::WaitFor(short events) {
  for (;;) {
    const Clock::duration left = deadline_ - Clock::now();
    if (left <= Clock::duration::zero()) {
      if (!Starved()) return Wait::outOfTime;
      // Looked at again from the deadline it was given.
      continue;
    }
    // The caller's cancel descriptor, then the socket (none when waiting only for the end).
    pollfd fds[3] = {{process_.Pidfd(), POLLIN, 0}, {cancelFd_, POLLIN, 0}, {socket_, events, 0}};
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    const int ready = poll(fds, events != 0 ? 3 : 2, static_cast<int>(std::min<int64_t>(ms, INT_MAX)));
    if (ready < 0 && errno != EINTR) return Wait::outOfTime;
    if (ready <= 0) continue;
    if (fds[1].revents != 0) {
      cancelled_ = true;
      return Wait::cancelled;
    }
    // Bytes the program sent before it ended are still read.
    if (events != 0 && fds[2].revents != 0) return Wait::ready;
    if (fds[0].revents != 0) {
      ended_ = true;
      return Wait::ended;
    }
  }
}

// At its deadline, a program is given the time it waited, ready to run, for a processor the
// machine's other work held, and the time the host took from it as it ran, up to two fifths of
// its time again (a tile's 10 s never pass 14 s, within the 15 s a found picture may take): load
// makes no picture too large and no video unplayable, while one that kept a processor busy for its
// whole time (or sleeps) is ended at it.
bool ReadServer::Starved() {
  const Clock::duration owed = std::min<Clock::duration>(ProgramHeldBack(), time_ * 2 / 5) - extended_;
  // Steps of at least a twentieth of its time, so that it is not looked at in a tight loop.
  if (owed < time_ / 20) return false;
  deadline_ += owed;
  extended_ += owed;
  return true;
}

bool ReadServer::ReceiveWhole(uint8_t* into, size_t count) {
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

bool ReadServer::SendWhole(const uint8_t* from, size_t count) {
  while (count > 0) {
    const ssize_t sent = send(socket_, from, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      from += sent;
      count -= static_cast<size_t>(sent);
      continue;
    }
    if (sent == 0 || (errno != EAGAIN && errno != EINTR)) return false;
    // A program that does not take its bytes spends its own time.
    if (errno == EAGAIN && WaitFor(POLLOUT) != Wait::ready) return false;
  }
  return true;
}

ReadServer::Served ReadServer::ServeRead() {
  using namespace reader_wire;
  uint8_t message[kReadRequestBytes - 1];
  if (!ReceiveWhole(message, sizeof message)) return Served::lost;
  const ReadRequest request = DecodeRequest(message);
  if (request.length > kMostReadLength) return Served::malformed;
  const std::optional<uint64_t> length = allowance_.Take(request.offset, request.length);
  if (!length) return Served::tooManyReads;
  if (buffer_.size() < kReadReplyBytes + *length) buffer_.resize(kReadReplyBytes + *length);
  uint64_t got = 0;
  if (*length > 0) {
    const Clock::time_point begun = Clock::now();
    got = std::min(read_(request.offset, buffer_.data() + kReadReplyBytes, *length), *length);
    const Clock::duration reading = Clock::now() - begun;
    answering_ += reading;
    if (readingTime_ == ReadingTime::ours) deadline_ += reading;
  }
  allowance_.Answered(got);
  Writer(buffer_.data()).Put(static_cast<uint32_t>(got));
  return SendWhole(buffer_.data(), kReadReplyBytes + got) ? Served::answered : Served::lost;
}

bool ReadServer::AwaitEnd() {
  while (!ended_) {
    const Wait wait = WaitFor(0);
    if (wait == Wait::outOfTime || wait == Wait::cancelled) return false;
  }
  return true;
}

bool ReadServer::MostlyHeldBack() const {
  Clock::duration heldBack = answering_ + ProgramHeldBack();
  const std::optional<ProcessorTimes> own = TaskProcessorTimes("/proc/thread-self/schedstat");
  if (own && ownBefore_ && own->waited > ownBefore_->waited) heldBack += own->waited - ownBefore_->waited;
  return heldBack * 2 >= Clock::now() - begun_;
}
