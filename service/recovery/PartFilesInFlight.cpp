#include "PartFilesInFlight.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include "UnlinkWithin.h"

namespace {

struct InFlight {
  std::mutex mutex;
  std::condition_variable changed;
  std::multiset<std::string> paths;  // created, or being created
  int creating = 0;
  bool ending = false;
};

// Never destroyed: the end may come from a thread of its own while the process exits.
InFlight& Registry() {
  static auto* registry = new InFlight;
  return *registry;
}

void Forget(InFlight& registry, const std::string& path) {
  const auto found = registry.paths.find(path);
  if (found != registry.paths.end()) registry.paths.erase(found);
}

}  // namespace

bool PartFileCreating(const std::string& path) {
  InFlight& registry = Registry();
  std::lock_guard lock(registry.mutex);
  if (registry.ending) return false;
  registry.paths.insert(path);
  ++registry.creating;
  return true;
}

void PartFileCreated(const std::string& path, bool created) {
  InFlight& registry = Registry();
  {
    std::lock_guard lock(registry.mutex);
    --registry.creating;
    if (!created) Forget(registry, path);
  }
  registry.changed.notify_all();
}

void PartFileGone(const std::string& path) {
  InFlight& registry = Registry();
  std::lock_guard lock(registry.mutex);
  Forget(registry, path);
}

void RemovePartFilesInFlight(std::chrono::milliseconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  InFlight& registry = Registry();
  std::vector<std::string> paths;
  {
    std::unique_lock lock(registry.mutex);
    registry.ending = true;
    // A create under way may be about to make its file; one held by its target past the limit
    // is tried all the same.
    registry.changed.wait_until(lock, until, [&registry] { return registry.creating == 0; });
    paths.assign(registry.paths.begin(), registry.paths.end());
  }
  // A writer may still hold a file removed: what it writes on goes nowhere, and naming it fails.
  UnlinkWithin(std::move(paths), until);
}
