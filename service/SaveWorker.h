#pragma once
// The saves of one connection, written one after another on one thread that lives as long as the
// connection object: a thread started for every small file cost more than its write. A save
// waits in line until the ones before it have ended; its end is told to whoever asked for it, so
// a client learns it without polling. A stop ends every save asked for so far: those waiting
// without being written, the one being written at its writer's next look at the flag. A user's
// rights one save took stay taken for the next save of that user already in line.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "RecoveryTypes.h"

class SaveWorker {
 public:
  struct State {
    uint64_t total = 0;
    uint64_t done = 0;
    std::optional<std::string> failure;
    bool finished = false;
  };
  // One save, run on the worker's thread; it calls `end` once, possibly later from another thread.
  using Work = std::function<void(const std::atomic<bool>& stop, const RecoveryProgressHandler& progress,
                                  const RecoveryEndHandler& end)>;
  // Told the save's end state (finished) on the thread that ended it; may be empty.
  using EndReply = std::function<void(const State& state)>;

  // Saves waiting beyond this many are refused: the client keeps a few in flight, and nothing
  // a peer sends grows the service's memory without bound. A refused save is still answered.
  static constexpr size_t kMostWaiting = 256;

  // `idle` runs on the worker's thread once its line has been empty for a moment: what a run
  // kept set up for its next file is let go.
  explicit SaveWorker(std::function<void()> idle);
  ~SaveWorker();
  SaveWorker(const SaveWorker&) = delete;
  SaveWorker& operator=(const SaveWorker&) = delete;

  // Puts a save in line. When the line is full the save is refused: nothing is run, its end is
  // told at once (kRecoveryLineFull) and false is returned.
  bool Add(Work work, EndReply ended);
  // A save that ends at once with `failure` (there is nothing to write with): told now when
  // nothing waits, else in its turn (or refused as Add refuses).
  void AddEnded(const std::optional<std::string>& failure, EndReply ended);
  // Every save asked for so far ends as stopped.
  void StopAll();
  // A save waits or is written.
  bool UnderWay() const;
  // The save being written (or the next in line), unfinished; else the last that ended.
  State Current() const;

 private:
  struct Save;
  struct Shared;
  static void Serve(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> shared_;
  std::thread thread_;  // started with the first save
};
