#pragma once
// The reader processes a benchmark's programs start, watched from outside: every couple of
// milliseconds the children of this process and of the services it started are looked at, each
// one's peak resident size (VmHWM) kept as last seen. A reader lives for some milliseconds at
// least (its start alone), and its VmHWM stays until it is reaped.

#include "LargePictures.h"
#include "ServiceProcesses.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class ReaderProcessWatch {
 public:
  struct Seen {
    pid_t pid = 0;
    pid_t parent = 0;
    int64_t peakBytes = 0;
    // What it had read (rchar) when last seen: a reader's reads are its parent's sends, which the
    // kernel adds to its parent's count as it is reaped.
    int64_t readBytes = 0;
  };

  // Watches until destroyed; `services`: the executables of this process's children that are no
  // readers but start readers of their own.
  explicit ReaderProcessWatch(std::vector<std::filesystem::path> services) : services_(std::move(services)) {
    thread_ = std::thread([this] {
      while (!ending_.load()) {
        Look();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ReaderProcessWatch(const ReaderProcessWatch&) = delete;
  ReaderProcessWatch& operator=(const ReaderProcessWatch&) = delete;
  ~ReaderProcessWatch() {
    ending_ = true;
    thread_.join();
  }

  // The readers seen that have ended since the last call (spares still waiting for a request are
  // kept for a later one), or all of them, those still running too.
  std::vector<Seen> Take(bool running = false) {
    Look();
    std::lock_guard lock(mutex_);
    std::vector<Seen> seen;
    for (auto one = seen_.begin(); one != seen_.end();) {
      if (running || !std::filesystem::exists("/proc/" + std::to_string(one->first) + "/stat")) {
        seen.push_back(one->second);
        one = seen_.erase(one);
      } else {
        ++one;
      }
    }
    return seen;
  }

 private:
  void Look() {
    const std::vector<ListedProcess> processes = ListedProcesses();
    const auto service = [this](const ListedProcess& process) {
      return std::find(services_.begin(), services_.end(), process.executable) != services_.end();
    };
    const pid_t self = ::getpid();
    std::set<pid_t> parents{self};
    for (const ListedProcess& process : processes)
      if (process.parent == self && service(process)) parents.insert(process.pid);
    for (const ListedProcess& process : processes) {
      // Only the reader and player programs: a child between its fork and its exec (a service
      // starting) is neither. A reader under a user of its own may show no executable to a
      // watcher without the right to trace it: it counts.
      if (service(process) || parents.count(process.parent) == 0) continue;
      if (!process.executable.empty() && !ReaderProgram(process.executable)) continue;
      const int64_t peak = ProcessStatusKiB(process.pid, "VmHWM");
      const int64_t read = ProcessReadBytes(process.pid);
      std::lock_guard lock(mutex_);
      Seen& seen = seen_[process.pid];
      seen.pid = process.pid;
      seen.parent = process.parent;
      if (peak > 0) seen.peakBytes = std::max(seen.peakBytes, peak * 1024);
      seen.readBytes = std::max(seen.readBytes, read);
    }
  }

  static bool ReaderProgram(const std::filesystem::path& executable) {
    const std::string name = executable.filename().string();
    return name.rfind("MirendalePictureReader", 0) == 0 || name == "MirendaleMediaPlayer";
  }

  std::vector<std::filesystem::path> services_;
  std::mutex mutex_;
  std::map<pid_t, Seen> seen_;
  std::atomic<bool> ending_{false};
  std::thread thread_;
};
