#include "PartFilesInFlight.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "RunWithin.h"

namespace {

struct PartFile {
  int folder = -1;  // a descriptor of the registry's own
  std::string name;
  std::optional<foundation::FileUser> owner;
};

struct InFlight {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<uint64_t, PartFile> files;  // created, or being created
  uint64_t lastToken = 0;
  int creating = 0;
  bool ending = false;
};

// Never destroyed: the end may come from a thread of its own while the process exits.
InFlight& Registry() {
  static auto* registry = new InFlight;
  return *registry;
}

// Takes the entry out of the registry (mutex held); its descriptor is the caller's to close.
std::optional<PartFile> Forget(InFlight& registry, uint64_t token) {
  const auto found = registry.files.find(token);
  if (found == registry.files.end()) return std::nullopt;
  PartFile file = std::move(found->second);
  registry.files.erase(found);
  return file;
}

void Close(const std::optional<PartFile>& file) {
  if (file && file->folder >= 0) ::close(file->folder);
}

}  // namespace

uint64_t PartFileCreating(int folder, const std::string& name, const std::optional<foundation::FileUser>& owner) {
  InFlight& registry = Registry();
  std::lock_guard lock(registry.mutex);
  if (registry.ending) return 0;
  const uint64_t token = ++registry.lastToken;
  registry.files[token] = PartFile{::fcntl(folder, F_DUPFD_CLOEXEC, 0), name, owner};
  ++registry.creating;
  return token;
}

void PartFileCreated(uint64_t token, bool created) {
  InFlight& registry = Registry();
  std::optional<PartFile> gone;
  {
    std::lock_guard lock(registry.mutex);
    --registry.creating;
    if (!created) gone = Forget(registry, token);
  }
  registry.changed.notify_all();
  Close(gone);
}

void PartFileGone(uint64_t token) {
  InFlight& registry = Registry();
  std::optional<PartFile> gone;
  {
    std::lock_guard lock(registry.mutex);
    gone = Forget(registry, token);
  }
  Close(gone);
}

void RemovePartFilesInFlight(std::chrono::milliseconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  InFlight& registry = Registry();
  auto files = std::make_shared<std::vector<PartFile>>();
  {
    std::unique_lock lock(registry.mutex);
    registry.ending = true;
    // A create under way may be about to make its file; one held by its target past the limit
    // is tried all the same.
    registry.changed.wait_until(lock, until, [&registry] { return registry.creating == 0; });
    // Taken out: a writer that ends meanwhile finds nothing to close, so no descriptor used below
    // is closed (and its number given to another file) under the removal.
    for (auto& [token, file] : registry.files) files->push_back(std::move(file));
    registry.files.clear();
  }
  // A writer may still hold a file removed: what it writes on goes nowhere, and naming it fails.
  // The descriptors stay open: the process ends right after.
  RunWithin(
      [files] {
        for (const PartFile& file : *files) {
          const foundation::WritingAs owner(file.owner);
          if (owner.ok() && file.folder >= 0) ::unlinkat(file.folder, file.name.c_str(), 0);
        }
      },
      until);
}
