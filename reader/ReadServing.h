#pragma once
// How a confined program's reads are served, the same for the picture readers and the media
// player: its requests taken and its answers sent without blocking, against one deadline that
// reads do not move; each request charged the blocks of the source it reaches, and the bytes
// answered counted against a total. A program that passes its deadline, its charge or (for a
// caller that says so) its total is ended by its caller.

#include "HostSteal.h"
#include "PictureVerdict.h"
#include "ReaderProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// What a program's reads may cost: the bytes answered (its total) and the blocks of the source the
// requests reach (kReadCostFactor times the total at most). One allowance may span several
// programs reading the same bytes one after another (a picture's lean reader, then the Qt reader
// it hands the picture to): together they cost what one may.
class ReadAllowance {
 public:
  // Past the total: the reads are answered with nothing (the program sees the end of what it may
  // read), or the program is ended.
  enum class PastTotal { answerNothing, end };

  // `size`: the bytes the source holds; `blockBytes`: what one read of the source reads at least,
  // aligned from its start, the last one held (0: kDefaultReadBlockBytes).
  // `mostUnusedBytes`: what the charges may pass the bytes answered by (a read of one byte costs
  // its block); past it the program is ended however little it took, so that reads little and
  // far apart cost that much and no multiple of the source. UINT64_MAX: only the charge's bound.
  ReadAllowance(uint64_t size, uint64_t mostReadBytes, uint64_t blockBytes, PastTotal pastTotal,
                uint64_t mostUnusedBytes = UINT64_MAX);

  // The bytes of a request for `length` at `offset` that are answered (within the source and the
  // total); nullopt, with nothing charged, once its charge or its total would be passed.
  std::optional<uint64_t> Take(uint64_t offset, uint64_t length);
  // What was read for the bytes Take allowed.
  void Answered(uint64_t bytes) { readBytes_ += bytes; }
  // All of it again: a new pass over the source that its caller asked for (a player's seek).
  void Renew();

  uint64_t Size() const { return size_; }
  // What may still be read: a program that reads after another is told it as its own total.
  uint64_t Left() const { return mostReadBytes_ - std::min(readBytes_, mostReadBytes_); }

 private:
  const uint64_t size_;
  const uint64_t mostReadBytes_;
  const uint64_t blockBytes_;
  const uint64_t mostCharged_;
  const PastTotal pastTotal_;
  const uint64_t mostUnusedBytes_;
  uint64_t readBytes_ = 0;
  uint64_t charged_ = 0;
  // The block the last request left held; none at first.
  uint64_t held_ = UINT64_MAX;
};

// One program's reads served on `socket` (this process's end), the program held through its
// process (its end, its wait for a processor); `cancelFd` (-1: none) readable once the caller no
// longer wants it.
class ReadServer {
 public:
  // Whose time reading the source for the program is: the program's (a picture's reader, whose
  // end at its time is then told busy), or this process's own (the player, whose source is a
  // found file read as it plays): then the deadline moves on by each read's time, so that a slow
  // disk is never taken for a player that hangs, while its total still bounds what it reads.
  enum class ReadingTime { programs, ours };
  ReadServer(int socket, ReaderProcess& process, int cancelFd, const PictureByteReader& read,
             ReadAllowance& allowance, ReadingTime readingTime = ReadingTime::programs);

  // Its time starts: a deadline `time` from now, which its requests do not move. A program that
  // waited, ready to run, for a processor the machine's other work held, or whose processor the
  // host took as it ran, is given that time at its deadline, up to two fifths of `time`.
  void Begin(std::chrono::milliseconds time);

  enum class Wait { ready, ended, outOfTime, cancelled };
  // Until the socket is ready for `events` (0: until the program ends), the program ends, the
  // deadline passes or the caller cancels.
  Wait WaitFor(short events);
  // All of `count` bytes, within the deadline; false when the socket closed, failed or the time
  // ran out first.
  bool ReceiveWhole(uint8_t* into, size_t count);
  bool SendWhole(const uint8_t* from, size_t count);

  enum class Served { answered, lost, malformed, tooManyReads };
  // A read request whose kind byte has been taken: the rest of it, and its answer within the
  // allowance. The time spent reading the source is noted.
  Served ServeRead();

  // Waits for the program to end within its time; false when it did not.
  bool AwaitEnd();
  bool Cancelled() const { return cancelled_; }
  // Whether at least half of the time since Begin went to this process reading for the program (a
  // slow disk), to either of them waiting for a processor the machine's other work held (a load)
  // or to the host taking the program's processor: none of them the program's doing.
  bool MostlyHeldBack() const;

 private:
  bool Starved();
  // Since its time began: its wait for a processor, and the time the host took from it as it ran.
  std::chrono::steady_clock::duration ProgramHeldBack() const;

  using Clock = std::chrono::steady_clock;
  const int socket_;
  ReaderProcess& process_;
  const int cancelFd_;
  const PictureByteReader& read_;
  ReadAllowance& allowance_;
  const ReadingTime readingTime_;
  Clock::time_point begun_{};
  Clock::time_point deadline_{};
  Clock::duration time_{};
  // Its processor times when its time began, the serving thread's and the machine's steal
  // (nullopt: unknown).
  ProcessorTimes programBefore_;
  std::optional<ProcessorTimes> ownBefore_;
  std::optional<MachineSteal> stealBefore_;
  // What a starved program was given beyond its time, and the time spent reading for it.
  Clock::duration extended_{};
  Clock::duration answering_{};
  bool ended_ = false;
  bool cancelled_ = false;
  std::vector<uint8_t> buffer_;
};
