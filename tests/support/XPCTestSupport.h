#pragma once

// Helpers for tests that talk over the IPC layer: a private runtime folder, waiting with a
// deadline, and a reply probe that tells a called callback from a released one.

#include "NSXPCConnection.h"
#include "../platform/foundation/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include "../platform/foundation/ScopedEnvironment.h"
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A fresh runtime folder in MIRENDALE_RUNTIME_DIR for the test's lifetime, inside a folder of the
// test program's own that goes as the program ends: a connection still being made after its test
// ended makes its runtime folder again (with the environment of the request it carries), and
// that must not outlive the program. Where the environment names no XDG_RUNTIME_DIR it names this
// folder too, so a service started as root holds its log there, not in the machine's
// /run/Mirendale.
class TemporaryRuntime {
 public:
  TemporaryRuntime() {
    static const TemporaryFolder program;
    // Crossed by the other user of the tests that connect as one.
    ::chmod(program.path().c_str(), 0711);
    std::string pattern = program.path() + "/runtime-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    SetTestEnvironment("MIRENDALE_RUNTIME_DIR", path_.c_str());
    namesXdgRuntime_ = std::getenv("XDG_RUNTIME_DIR") == nullptr;
    if (namesXdgRuntime_) SetTestEnvironment("XDG_RUNTIME_DIR", path_.c_str());
  }
  ~TemporaryRuntime() {
    ClearTestEnvironment("MIRENDALE_RUNTIME_DIR");
    if (namesXdgRuntime_) ClearTestEnvironment("XDG_RUNTIME_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool namesXdgRuntime_ = false;
};

inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Watches one reply callback: `finished` once it is called or released, `called` only if called.
class ReplyProbe {
 public:
  ReplyProbe() : state_(std::make_shared<State>()) {}

  // A callback for any typed reply: it stores what `describe` makes of the reply's values.
  template <class... Values, class Describe>
  std::function<void(Values...)> callback(Describe describe) {
    auto guard = std::make_shared<Guard>(state_);
    return [state = state_, guard, describe](Values... values) {
      std::string text = describe(values...);
      std::lock_guard lock(state->mutex);
      state->called = true;
      state->text = std::move(text);
      state->thread = std::this_thread::get_id();
    };
  }

  // A raw-value callback.
  XPCReplyHandler handler() {
    auto guard = std::make_shared<Guard>(state_);
    return [state = state_, guard](std::vector<XPCValue>&& values) {
      std::lock_guard lock(state->mutex);
      state->called = true;
      state->values = std::move(values);
      state->thread = std::this_thread::get_id();
    };
  }

  // Waits until the callback has been called or released.
  bool finish(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(state_->mutex);
    return state_->wake.wait_for(lock, limit, [this] { return state_->finished; });
  }
  bool called() const {
    std::lock_guard lock(state_->mutex);
    return state_->called;
  }
  std::string text() const {
    std::lock_guard lock(state_->mutex);
    return state_->text;
  }
  std::vector<XPCValue>& values() { return state_->values; }
  std::thread::id thread() const { return state_->thread; }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    bool called = false;
    std::string text;
    std::vector<XPCValue> values;
    std::thread::id thread;
  };
  // Destroyed with the last copy of the callback, whether it ran or not.
  struct Guard {
    explicit Guard(std::shared_ptr<State> s) : state(std::move(s)) {}
    ~Guard() {
      std::lock_guard lock(state->mutex);
      state->finished = true;
      state->wake.notify_all();
    }
    std::shared_ptr<State> state;
  };
  std::shared_ptr<State> state_;
};
