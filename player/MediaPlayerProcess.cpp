#include "MediaPlayerProcess.h"

#include "DescriptorRoom.h"
#include "PictureReader.h"
#include "PlayerBounds.h"
#include "ReadServing.h"
#include "ReaderProcess.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {

// Its main thread and each decoder's threads (a video's and a sound's, four each at most), with
// room to spare: the kernel holds it to these when it runs as a user or in a namespace of its own.
const ReaderProcess::Options kPlayerProcess{16};

using namespace player_wire;

// What a player may read of its file in one pass (from its open, or from a seek its parent asked
// for): the file a few times over (a demuxer looks at its index, its end, then reads the streams,
// and a badly interleaved file is read back and forth) and some for a small one's probe. Past it,
// and past what its reads may cost (kReadCostFactor times it), the call fails.
constexpr uint64_t kReadsPerFile = 4;
constexpr uint64_t kLeastReadBytes = 16 * 1024 * 1024;

uint64_t MostReadBytes(uint64_t size) {
  return size > (UINT64_MAX - kLeastReadBytes) / kReadsPerFile ? UINT64_MAX : size * kReadsPerFile + kLeastReadBytes;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

MediaPlayerProcess::MediaPlayerProcess(const Options& options) : options_(options) {}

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
  player->serverRead_ = [read = std::move(read)](uint64_t offset, uint8_t* into, uint64_t length) -> uint64_t {
    if (!read) return 0;
    const uint32_t asked = static_cast<uint32_t>(std::min<uint64_t>(length, reader_wire::kMostReadLength));
    const int64_t got = read(offset, into, asked);
    return got > 0 ? std::min<uint64_t>(static_cast<uint64_t>(got), asked) : 0;
  };
  player->allowance_ = std::make_unique<ReadAllowance>(options.size, MostReadBytes(options.size), 0,
                                                       ReadAllowance::PastTotal::end);
  // A found file is read as it plays: the time a slow disk takes is this side's, not the player's.
  player->server_ = std::make_unique<ReadServer>(player->socket_, *player->process_, -1, player->serverRead_,
                                                 *player->allowance_, ReadServer::ReadingTime::ours);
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
  std::unique_ptr<MediaPlayerProcess> player(new MediaPlayerProcess(options));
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
  return player;
}

MediaPlayerProcess::~MediaPlayerProcess() {
  server_.reset();
  // Closing the socket ends a player that waits for a command; the process's holder kills and
  // reaps any other.
  CloseFd(socket_);
  process_.reset();
  if (shared_ != nullptr) munmap(const_cast<uint8_t*>(shared_), sharedBytes_);
  CloseFd(sharedFd_);
}

pid_t MediaPlayerProcess::Pid() const { return process_ ? process_->Pid() : -1; }
int MediaPlayerProcess::Pidfd() const { return process_ ? process_->Pidfd() : -1; }

void MediaPlayerProcess::Kill() {
  failed_ = true;
  if (process_) process_->Kill();
}

void MediaPlayerProcess::Fail() { Kill(); }

// Only the socket is touched, which the calling thread's poll and recv then see closed.
void MediaPlayerProcess::Interrupt() { shutdown(socket_, SHUT_RDWR); }

std::optional<Reply> MediaPlayerProcess::Ask(uint8_t command, int64_t value) {
  if (failed_ || !process_ || !server_) return std::nullopt;
  // One time for the command and every read it needs.
  server_->Begin(options_.answerTime);
  uint8_t message[kCommandBytes];
  EncodeCommand(command, value, message);
  if (server_->SendWhole(message, sizeof message)) {
    for (uint8_t kind = 0; server_->WaitFor(POLLIN) == ReadServer::Wait::ready && server_->ReceiveWhole(&kind, 1);) {
      if (kind == reader_wire::kReadKind) {
        if (server_->ServeRead() != ReadServer::Served::answered) break;
        continue;
      }
      uint8_t rest[kReplyBytes - 1];
      if (!server_->ReceiveWhole(rest, sizeof rest)) break;
      return DecodeReply(kind, rest);
    }
  }
  Fail();
  return std::nullopt;
}

// Whether the player holds its processor time to what its length allows (PlayerBounds.h), as it
// sets it itself once open.
bool MediaPlayerProcess::HoldsProcessorTime() const {
  std::ifstream limits("/proc/" + std::to_string(process_->Pid()) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (line.rfind("Max cpu time", 0) != 0) continue;
    std::istringstream fields(line.substr(12));
    uint64_t soft = 0, hard = 0;
    const int64_t most = player_bounds::ProcessorSeconds(info_->lengthUs);
    return static_cast<bool>(fields >> soft >> hard) && soft <= uint64_t(most) && hard <= uint64_t(most) + 1;
  }
  return false;
}

std::optional<MediaInfo> MediaPlayerProcess::Open() {
  if (options_.size > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  const std::optional<Reply> reply = Ask(kOpen, static_cast<int64_t>(options_.size));
  if (!reply || reply->kind != kInfo) return std::nullopt;
  MediaInfo info;
  info.lengthUs = player_bounds::AnnouncedLengthUs(reply->timeUs);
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
  info_ = info;
  if (!HoldsProcessorTime()) {
    Fail();
    return std::nullopt;
  }
  return info;
}

// A unit of a kind the open announced, of its sides, at a time within the file's length, whole
// within the shared memory.
bool MediaPlayerProcess::Announced(const Reply& unit) const {
  if (!info_ || unit.timeUs < 0 || unit.timeUs > player_bounds::LatestUnitUs(info_->lengthUs)) return false;
  if (unit.kind == kVideo) {
    return info_->hasVideo && unit.width == info_->width && unit.height == info_->height &&
           uint64_t{unit.bytes} == uint64_t{unit.width} * unit.height * 4 && unit.bytes <= sharedBytes_;
  }
  return unit.kind == kAudio && info_->hasAudio && unit.bytes > 0 && unit.bytes <= sharedBytes_ &&
         unit.bytes % kBytesPerSampleFrame == 0;
}

std::optional<MediaUnit> MediaPlayerProcess::Next() {
  const std::optional<Reply> reply = Ask(kNext, 0);
  if (!reply) return std::nullopt;
  MediaUnit unit;
  if (reply->kind == kEnd) return unit;
  if (!Announced(*reply)) {
    Fail();
    return std::nullopt;
  }
  unit.kind = reply->kind == kVideo ? MediaUnit::Kind::video : MediaUnit::Kind::audio;
  unit.timeUs = reply->timeUs;
  if (unit.kind == MediaUnit::Kind::video) {
    unit.width = reply->width;
    unit.height = reply->height;
  }
  unit.bytes = shared_;
  unit.byteCount = reply->bytes;
  return unit;
}

bool MediaPlayerProcess::Seek(int64_t timeUs) {
  // A seek the user asked for reads the file again from there: its reads start a new pass.
  if (allowance_) allowance_->Renew();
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
