#pragma once
// Timing checks that a busy machine cannot decide: the tasks compared are timed in turns, round
// after round, and each is judged by its median, so a burst of load falls on one sample of each
// rather than on one side of the comparison.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

using TimedTask = std::function<std::chrono::steady_clock::duration()>;

// Each task times its own part (set-up may stay outside) and answers the time it took.
inline std::vector<std::chrono::steady_clock::duration> InterleavedMedians(const std::vector<TimedTask>& tasks,
                                                                           int rounds = 5) {
  std::vector<std::vector<std::chrono::steady_clock::duration>> samples(tasks.size());
  for (int round = 0; round < rounds; ++round)
    for (size_t i = 0; i < tasks.size(); ++i) samples[i].push_back(tasks[i]());
  std::vector<std::chrono::steady_clock::duration> medians;
  for (auto& taken : samples) {
    std::nth_element(taken.begin(), taken.begin() + taken.size() / 2, taken.end());
    medians.push_back(taken[taken.size() / 2]);
  }
  return medians;
}

// Times one call.
inline std::chrono::steady_clock::duration TimeOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::steady_clock::now() - start;
}
