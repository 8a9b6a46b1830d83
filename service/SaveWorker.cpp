#include "SaveWorker.h"

#include <chrono>
#include <utility>

#include "UserFileRights.h"

namespace {
// How long the line stays empty before the worker lets go of the volumes it kept: long enough
// for a client's next file, short enough that a finished run holds no device open.
constexpr auto kIdleRelease = std::chrono::seconds(1);
}  // namespace

struct SaveWorker::Save {
  Work work;
  EndReply ended;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> total{0};
  std::atomic<uint64_t> done{0};
};

struct SaveWorker::Shared {
  explicit Shared(std::function<void()> idleWork) : idle(std::move(idleWork)) {}
  const std::function<void()> idle;
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::shared_ptr<Save>> line;  // the front one is being written
  State last;
  bool closing = false;
};

SaveWorker::SaveWorker(std::function<void()> idle) : shared_(std::make_shared<Shared>(std::move(idle))) {}

SaveWorker::~SaveWorker() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->closing = true;
    for (const auto& save : shared_->line) save->stop = true;
  }
  shared_->changed.notify_all();
  if (!thread_.joinable()) return;
  // A save's work holds the owner of this worker, so the worker's own thread may be the one
  // destroying it.
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

bool SaveWorker::Add(Work work, EndReply ended) {
  auto save = std::make_shared<Save>();
  save->work = std::move(work);
  save->ended = std::move(ended);
  {
    std::unique_lock lock(shared_->mutex);
    if (shared_->line.size() >= kMostWaiting) {
      lock.unlock();
      // The client waits for every save it asked for: a refusal is an end like any other.
      if (save->ended) save->ended(State{0, 0, kRecoveryLineFull, true});
      return false;
    }
    shared_->line.push_back(std::move(save));
    if (!thread_.joinable()) thread_ = std::thread([shared = shared_] { Serve(shared); });
  }
  shared_->changed.notify_all();
  return true;
}

void SaveWorker::AddEnded(const std::optional<std::string>& failure, EndReply ended) {
  State state;
  {
    std::unique_lock lock(shared_->mutex);
    if (!shared_->line.empty()) {
      lock.unlock();
      Add([failure](const std::atomic<bool>&, const RecoveryProgressHandler&,
                    const RecoveryEndHandler& end) { end(failure); },
          std::move(ended));
      return;
    }
    shared_->last = State{0, 0, failure, true};
    state = shared_->last;
  }
  if (ended) ended(state);
}

void SaveWorker::StopAll() {
  std::lock_guard lock(shared_->mutex);
  for (const auto& save : shared_->line) save->stop = true;
}

bool SaveWorker::UnderWay() const {
  std::lock_guard lock(shared_->mutex);
  return !shared_->line.empty();
}

SaveWorker::State SaveWorker::Current() const {
  std::lock_guard lock(shared_->mutex);
  if (shared_->line.empty()) return shared_->last;
  const Save& front = *shared_->line.front();
  return State{front.total.load(), front.done.load(), std::nullopt, false};
}

void SaveWorker::Serve(const std::shared_ptr<Shared>& shared) {
  // A user's rights taken for one save serve the next ones of the same user while they wait in
  // line; they go once the line is empty.
  const foundation::RightsKeptBetweenSteps keepRights;
  bool kept = false;  // a save ran since the last idle call
  while (true) {
    std::shared_ptr<Save> save;
    {
      std::unique_lock lock(shared->mutex);
      if (shared->line.empty()) {
        lock.unlock();
        foundation::LetKeptRightsGo();
        lock.lock();
      }
      auto ready = [&] { return shared->closing || !shared->line.empty(); };
      if (kept) {
        if (!shared->changed.wait_for(lock, kIdleRelease, ready)) {
          kept = false;
          lock.unlock();
          if (shared->idle) shared->idle();
          continue;
        }
      } else {
        shared->changed.wait(lock, ready);
      }
      if (shared->closing && shared->line.empty()) return;
      save = shared->line.front();
    }
    // The end may come from another thread (a writer of its own): the line moves on once it has.
    std::mutex endMutex;
    std::condition_variable endChanged;
    std::optional<std::optional<std::string>> failure;
    auto end = [&](const std::optional<std::string>& text) {
      // A source or target that would not open for want of descriptors is told as such.
      std::optional<std::string> told = WithDescriptorsLooked(text);
      std::lock_guard lock(endMutex);
      if (!failure) failure = std::move(told);
      endChanged.notify_all();
    };
    auto progress = [&save](uint64_t total, uint64_t done) {
      save->total = total;
      save->done = done;
    };
    if (save->stop) {
      end(kRecoveryStopped);
    } else {
      save->work(save->stop, progress, end);
      kept = true;
    }
    {
      std::unique_lock lock(endMutex);
      endChanged.wait(lock, [&] { return failure.has_value(); });
    }
    State state{save->total.load(), save->done.load(), *failure, true};
    {
      std::lock_guard lock(shared->mutex);
      shared->line.pop_front();
      shared->last = state;
    }
    if (save->ended) save->ended(state);
    // The save's work may hold the owner of this worker: let go of it before looking again.
    save.reset();
    std::lock_guard lock(shared->mutex);
    if (shared->closing && shared->line.empty()) return;
  }
}
