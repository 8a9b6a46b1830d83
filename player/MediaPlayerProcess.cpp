#include "MediaPlayerProcess.h"

#include "DescriptorRoom.h"
#include "PictureReader.h"
#include "ReaderProcess.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace {

// Its main thread and each decoder's threads (a video's and a sound's, four each at most), with
// room to spare: the kernel holds it to these when it runs as a user or in a namespace of its own.
const ReaderProcess::Options kPlayerProcess{16};

using Clock = std::chrono::steady_clock;
using namespace player_wire;

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

MediaPlayerProcess::MediaPlayerProcess(const Options& options, ByteReader read)
    : options_(options), read_(std::move(read)) {}

// The spare player: started before its file is known, waiting confined for it.
struct MediaPlayerProcess::Spare {
  std::mutex lock;
  std::unique_ptr<MediaPlayerProcess> waiting;
  static Spare& Held() {
    static Spare spare;
    return spare;
  }
};

bool MediaPlayerProcess::Fits(const Options& options, const std::string& program) const {
  return program_ == program && options_.maxWidth == options.maxWidth && options_.maxHeight == options.maxHeight &&
         options_.memoryBytes == options.memoryBytes;
}

// A player waiting for its file says nothing: a socket that reads or hangs up is a player gone.
bool MediaPlayerProcess::StillWaiting() const {
  pollfd fds[1] = {{socket_, POLLIN, 0}};
  return !failed_ && process_ && poll(fds, 1, 0) == 0;
}

std::unique_ptr<MediaPlayerProcess> MediaPlayerProcess::Start(const Options& options, ByteReader read) {
  const std::string program = options.program.empty() ? MediaPlayerProgram() : options.program;
  std::unique_ptr<MediaPlayerProcess> player;
  {
    Spare& spare = Spare::Held();
    std::lock_guard<std::mutex> held(spare.lock);
    if (spare.waiting && spare.waiting->Fits(options, program) && spare.waiting->StillWaiting())
      player = std::move(spare.waiting);
    spare.waiting.reset();
  }
  if (!player) player = Spawn(options, program);
  if (!player) return nullptr;
  player->options_.size = options.size;
  player->options_.answerTime = options.answerTime.count() > 0 ? options.answerTime : MediaPlayerAnswerTime();
  player->read_ = std::move(read);
  return player;
}

void PrepareMediaPlayer() {
  if (!RoomForSpareDescriptors(kSpareDescriptors)) return;
  const std::string program = MediaPlayerProgram();
  MediaPlayerProcess::Spare& spare = MediaPlayerProcess::Spare::Held();
  std::lock_guard<std::mutex> held(spare.lock);
  const MediaPlayerProcess::Options options;
  if (spare.waiting && spare.waiting->Fits(options, program) && spare.waiting->StillWaiting()) return;
  spare.waiting = MediaPlayerProcess::Spawn(options, program);
}

std::unique_ptr<MediaPlayerProcess> MediaPlayerProcess::Spawn(const Options& options, const std::string& program) {
  std::unique_ptr<MediaPlayerProcess> player(new MediaPlayerProcess(options, nullptr));
  player->program_ = program;
  const Arguments arguments{options.maxWidth, options.maxHeight, options.memoryBytes};
  const std::vector<std::string> argv = ArgumentsOf(arguments);
  std::vector<const char*> check{"player"};
  for (const std::string& a : argv) check.push_back(a.c_str());
  if (!ParseArguments(static_cast<int>(check.size()), check.data())) return nullptr;

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
  player->socket_ = DescriptorAbove4(pair[0]);
  int theirs = DescriptorAbove4(pair[1]);
  player->sharedBytes_ = SharedBytes(arguments);
  player->sharedFd_ = DescriptorAbove4(memfd_create("mirendale-media-frames", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  // Sealed at its size: a player cannot shrink it under this side's mapping.
  const bool made = player->socket_ >= 0 && theirs >= 0 && player->sharedFd_ >= 0 &&
                    ftruncate(player->sharedFd_, static_cast<off_t>(player->sharedBytes_)) == 0 &&
                    fcntl(player->sharedFd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0;
  if (made) {
    void* at = mmap(nullptr, player->sharedBytes_, PROT_READ, MAP_SHARED, player->sharedFd_, 0);
    if (at != MAP_FAILED) player->shared_ = static_cast<const uint8_t*>(at);
  }
  if (player->shared_ == nullptr) {
    CloseFd(theirs);
    return nullptr;
  }
  std::optional<ReaderProcess> process = ReaderProcess::Start(program, argv, theirs, player->sharedFd_, kPlayerProcess);
  // The player's end of the socket lives only in the player: its end is seen as the socket's.
  CloseFd(theirs);
  if (!process) return nullptr;
  player->process_ = std::make_unique<ReaderProcess>(std::move(*process));
  player->readBuffer_ = std::make_unique<uint8_t[]>(reader_wire::kMostReadLength);
  return player;
}

MediaPlayerProcess::~MediaPlayerProcess() {
  // Closing the socket ends a player that waits for a command; the process's holder kills and
  // reaps any other.
  CloseFd(socket_);
  process_.reset();
  if (shared_ != nullptr) munmap(const_cast<uint8_t*>(shared_), sharedBytes_);
  CloseFd(sharedFd_);
}

pid_t MediaPlayerProcess::Pid() const { return process_ ? process_->Pid() : -1; }

void MediaPlayerProcess::Kill() {
  failed_ = true;
  if (process_) process_->Kill();
}

void MediaPlayerProcess::Fail() { Kill(); }

// Only the socket is touched, which the calling thread's poll and recv then see closed.
void MediaPlayerProcess::Interrupt() { shutdown(socket_, SHUT_RDWR); }

bool MediaPlayerProcess::ServeRead() {
  uint8_t request[reader_wire::kReadRequestBytes - 1];
  if (recv(socket_, request, sizeof request, MSG_WAITALL) != static_cast<ssize_t>(sizeof request)) return false;
  const reader_wire::ReadRequest asked = reader_wire::DecodeRequest(request);
  if (asked.length > reader_wire::kMostReadLength) return false;
  uint32_t got = 0;
  if (asked.offset < options_.size) {
    const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(asked.length, options_.size - asked.offset));
    const int64_t read = read_(asked.offset, readBuffer_.get(), length);
    got = read > 0 ? static_cast<uint32_t>(std::min<int64_t>(read, length)) : 0;
  }
  uint8_t reply[reader_wire::kReadReplyBytes];
  reader_wire::Writer(reply).Put(got);
  return send(socket_, reply, sizeof reply, MSG_NOSIGNAL) == sizeof reply &&
         (got == 0 || send(socket_, readBuffer_.get(), got, MSG_NOSIGNAL) == static_cast<ssize_t>(got));
}

std::optional<Reply> MediaPlayerProcess::Ask(uint8_t command, int64_t value) {
  if (failed_ || !process_) return std::nullopt;
  uint8_t message[kCommandBytes];
  EncodeCommand(command, value, message);
  if (send(socket_, message, sizeof message, MSG_NOSIGNAL) != sizeof message) {
    Fail();
    return std::nullopt;
  }
  Clock::time_point deadline = Clock::now() + options_.answerTime;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd fds[1] = {{socket_, POLLIN, 0}};
    const int ready = poll(fds, 1, static_cast<int>(std::min<int64_t>(left.count(), INT_MAX)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    uint8_t kind = 0;
    if (recv(socket_, &kind, 1, 0) != 1) break;
    if (kind == reader_wire::kReadKind) {
      if (!ServeRead()) break;
      deadline = Clock::now() + options_.answerTime;
      continue;
    }
    uint8_t rest[kReplyBytes - 1];
    if (recv(socket_, rest, sizeof rest, MSG_WAITALL) != static_cast<ssize_t>(sizeof rest)) break;
    return DecodeReply(kind, rest);
  }
  Fail();
  return std::nullopt;
}

std::optional<MediaInfo> MediaPlayerProcess::Open() {
  if (options_.size > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  const std::optional<Reply> reply = Ask(kOpen, static_cast<int64_t>(options_.size));
  if (!reply || reply->kind != kInfo) return std::nullopt;
  MediaInfo info;
  info.lengthUs = reply->timeUs >= 0 ? reply->timeUs : -1;
  info.hasVideo = reply->hasVideo != 0;
  info.hasAudio = reply->hasAudio != 0;
  if (info.hasVideo) {
    if (reply->width == 0 || reply->height == 0 || reply->width > options_.maxWidth ||
        reply->height > options_.maxHeight) {
      Fail();
      return std::nullopt;
    }
    info.width = reply->width;
    info.height = reply->height;
  }
  if (!info.hasVideo && !info.hasAudio) return std::nullopt;
  return info;
}

std::optional<MediaUnit> MediaPlayerProcess::Next() {
  const std::optional<Reply> reply = Ask(kNext, 0);
  if (!reply) return std::nullopt;
  MediaUnit unit;
  unit.timeUs = reply->timeUs;
  switch (reply->kind) {
    case kEnd:
      return unit;
    case kVideo:
      // Only the sides it gave at its start, whole rows within the shared memory.
      if (reply->width == 0 || reply->height == 0 || reply->width > options_.maxWidth ||
          reply->height > options_.maxHeight || uint64_t{reply->bytes} != uint64_t{reply->width} * reply->height * 4)
        break;
      unit.kind = MediaUnit::Kind::video;
      unit.width = reply->width;
      unit.height = reply->height;
      unit.bytes = shared_;
      unit.byteCount = reply->bytes;
      return unit;
    case kAudio:
      if (reply->bytes == 0 || reply->bytes > sharedBytes_ || reply->bytes % kBytesPerSampleFrame != 0) break;
      unit.kind = MediaUnit::Kind::audio;
      unit.bytes = shared_;
      unit.byteCount = reply->bytes;
      return unit;
    default:
      break;
  }
  Fail();
  return std::nullopt;
}

bool MediaPlayerProcess::Seek(int64_t timeUs) {
  const std::optional<Reply> reply = Ask(kSeek, timeUs);
  if (reply && reply->kind == kSeeked) return true;
  Fail();
  return false;
}

namespace {
constexpr std::chrono::milliseconds kAnswerTime{10000};
std::mutex usedLock;
std::string usedProgram;
std::chrono::milliseconds usedAnswerTime{0};
}  // namespace

std::string MediaPlayerProgram() {
  std::lock_guard<std::mutex> held(usedLock);
  return usedProgram.empty() ? LibexecProgram("MirendaleMediaPlayer") : usedProgram;
}

std::chrono::milliseconds MediaPlayerAnswerTime() {
  std::lock_guard<std::mutex> held(usedLock);
  return usedAnswerTime.count() > 0 ? usedAnswerTime : kAnswerTime;
}

void UseMediaPlayerProgram(const std::string& program, std::chrono::milliseconds answerTime) {
  std::lock_guard<std::mutex> held(usedLock);
  usedProgram = program;
  usedAnswerTime = answerTime;
}
