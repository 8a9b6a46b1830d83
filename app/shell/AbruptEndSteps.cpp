#include "AbruptEndSteps.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "RunWithin.h"

namespace {

constexpr auto kListWait = std::chrono::milliseconds(200);
// Every step together: a step held by a target that stopped answering does not keep the end back.
constexpr auto kStepsWait = std::chrono::seconds(5);
// Longer than the list and the steps together; past it the quit ends the process after all.
constexpr auto kAbruptEndWait = std::chrono::seconds(10);

std::atomic<bool> g_Begun{false};

std::mutex g_Mutex;
std::map<uint64_t, std::function<void()>> g_Steps;
uint64_t g_Last = 0;

}  // namespace

uint64_t AddAbruptEndStep(std::function<void()> step) {
  std::lock_guard lock(g_Mutex);
  g_Steps.emplace(++g_Last, std::move(step));
  return g_Last;
}

void RemoveAbruptEndStep(uint64_t id) {
  std::lock_guard lock(g_Mutex);
  g_Steps.erase(id);
}

void RunAbruptEndSteps() {
  g_Begun = true;
  std::vector<std::function<void()>> steps;
  {
    std::unique_lock lock(g_Mutex, std::defer_lock);
    const auto until = std::chrono::steady_clock::now() + kListWait;
    while (!lock.try_lock()) {
      if (std::chrono::steady_clock::now() >= until) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (const auto& [id, step] : g_Steps) steps.push_back(step);
  }
  RunWithin(
      [steps = std::move(steps)] {
        for (const auto& step : steps) step();
      },
      std::chrono::steady_clock::now() + kStepsWait);
}

void AwaitAbruptEnd() {
  if (!g_Begun) return;
  const auto until = std::chrono::steady_clock::now() + kAbruptEndWait;
  while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
