#pragma once
// A found sound or video is demuxed and decoded only in a player process of its own, started for
// the one file from `libexec/MirendaleMediaPlayer`: as root it gives up root before it reads a
// byte, it can open no file and reach no socket beyond the one it is given, the kernel holds its
// memory to a ceiling, and it ends with this process. It reads the file only through the caller,
// by reads at offsets that `read` answers, and hands back frames of 32-bit pixels and 16-bit stereo samples
// through shared memory. This side links no demuxer or decoder.
//
// A player may be started before its file is known (PrepareMediaPlayer): it loads its libraries
// and confines itself, then waits for the file's size with the open command.
//
// Each call sends one command and waits for its reply, serving the player's reads meanwhile as a
// picture reader's are (ReadServing.h): within one time for the command that its reads do not
// restart, each read charged, the bytes read counted. A player that dies, breaks the wire, passes
// its time or what its reads may cost, or replies with anything its open did not announce (a
// frame of other sides, a kind of unit the file has not, a time past the file's length) is killed
// and the call fails. Once open, it holds its processor time to a few times the file's length
// (PlayerBounds.h), or it too is killed.
// Not for several threads at once.

#include "PictureVerdict.h"
#include "PlayerWire.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class ReadAllowance;
class ReadServer;
class ReaderProcess;

struct MediaInfo {
  int64_t lengthUs = -1;  // -1 when the file does not tell
  bool hasVideo = false;
  bool hasAudio = false;
  uint32_t width = 0;  // the frames' sides
  uint32_t height = 0;
};

struct MediaUnit {
  enum class Kind { video, audio, end } kind = Kind::end;
  int64_t timeUs = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  // video: width x height rows of 32-bit pixels (PlayerWire.h); audio: interleaved 16-bit stereo samples at
  // player_wire::kSampleRate. Valid until the next call.
  const uint8_t* bytes = nullptr;
  uint32_t byteCount = 0;
};

class MediaPlayerProcess {
 public:
  // Up to `length` bytes at `offset` into `into`; fewer at the end, -1 when they cannot be read.
  using ByteReader = std::function<int64_t(uint64_t offset, uint8_t* into, uint32_t length)>;

  struct Options {
    uint64_t size = 0;         // the file's bytes
    uint32_t maxWidth = 1920;  // frames are fitted within these sides
    uint32_t maxHeight = 1080;
    uint64_t memoryBytes = 1024ull * 1024 * 1024;
    // The longest the player may take to answer one command, its requests for reads included
    // but not the time `read` takes to answer them; zero: MediaPlayerAnswerTime().
    std::chrono::milliseconds answerTime{0};
    std::string program;  // empty: MediaPlayerProgram()
  };

  // nullptr when the player could not be started. Takes the spare player (PrepareMediaPlayer) when
  // one of the same program and limits waits.
  static std::unique_ptr<MediaPlayerProcess> Start(const Options& options, ByteReader read);
  ~MediaPlayerProcess();
  MediaPlayerProcess(const MediaPlayerProcess&) = delete;
  MediaPlayerProcess& operator=(const MediaPlayerProcess&) = delete;

  // nullopt: the bytes are no sound or video the player reads, or the player failed.
  std::optional<MediaInfo> Open();
  // nullopt: the player failed; a unit of kind end once everything is decoded.
  std::optional<MediaUnit> Next();
  // The next units start at `timeUs`; false when the player failed.
  bool Seek(int64_t timeUs);

  pid_t Pid() const;
  // The player's pidfd (readable once it has ended); -1 when there is none.
  int Pidfd() const;
  // Ends the player at once; every later call fails.
  void Kill();
  // From any thread: the call under way, and every later one, fails at once.
  void Interrupt();

 private:
  struct Spare;
  friend void PrepareMediaPlayer();
  explicit MediaPlayerProcess(const Options& options);
  static std::unique_ptr<MediaPlayerProcess> Spawn(const Options& options, const std::string& program);
  bool Fits(const Options& options, const std::string& program) const;
  bool StillWaiting() const;
  std::optional<player_wire::Reply> Ask(uint8_t command, int64_t value);
  bool Announced(const player_wire::Reply& unit) const;
  bool HoldsProcessorTime() const;
  void Fail();

  Options options_;
  std::string program_;
  // The file's reads as the read server takes them.
  PictureByteReader serverRead_;
  std::unique_ptr<ReaderProcess> process_;
  std::unique_ptr<ReadAllowance> allowance_;
  std::unique_ptr<ReadServer> server_;
  // What the open announced: every unit is checked against it.
  std::optional<MediaInfo> info_;
  int socket_ = -1;
  int sharedFd_ = -1;
  const uint8_t* shared_ = nullptr;
  uint64_t sharedBytes_ = 0;
  bool failed_ = false;
};

// Starts a spare player with the default limits, unless one waits: the next Start takes it,
// loaded and confined already, and so shows a file sooner. Call it from a thread that lives as
// long as the process (the main thread): a player ends with the thread that started it.
void PrepareMediaPlayer();

// The player program beside this executable: <its folder>/../libexec/MirendaleMediaPlayer.
std::string MediaPlayerProgram();
// 10 s.
std::chrono::milliseconds MediaPlayerAnswerTime();
// Tests: every player started from now on runs `program` and is given `answerTime` (a stand-in
// that hangs is found out sooner); an empty program and zero time go back to the product's own.
void UseMediaPlayerProgram(const std::string& program, std::chrono::milliseconds answerTime);
