/*
 * Lets tests script the loading of an extension, count calls and see which disk offsets were read.
 * Host answers the client's questions about settings and folders. System takes a block source such
 * as Source, plays the load results itself, and counts unloading and opening before the base class
 * handles them.
 */
#pragma once
// Fakes for the kernel-extension client: defaults and folders in memory and a
// temporary folder, a scripted extension and a disk source whose every byte
// tells the disk and the offset it came from.

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KextHost.h"
#include "KextStandIn.h"

namespace fake_kext {

class Host : public KextHost {
 public:
  explicit Host(std::filesystem::path root) : root_(std::move(root)) {
    std::filesystem::create_directories(root_ / "home");
    std::filesystem::create_directories(root_ / "resources");
  }
  ~Host() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  bool objectExists(const std::string& key) override { return values.count(key) != 0; }
  // A missing key reads as false; count comes first because values[key] would insert it and make
  // objectExists true.
  bool boolForKey(const std::string& key) override { return values.count(key) != 0 && values[key]; }
  void setBool(const std::string& key, bool value) override { values[key] = value; }
  // emplace leaves a key that is already there alone, unlike setBool.
  void setBoolWithNextChange(const std::string& key, bool value) override { values.emplace(key, value); }
  std::string DesktopUserHome() override { return (root_ / "home").string(); }
  std::string ResourceDir() override { return (root_ / "resources").string(); }
  bool CreateUserFolder(const std::string& path) override {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return !error;
  }
  std::map<std::string, bool> values;

 private:
  std::filesystem::path root_;
};

// Byte at `offset` of the disk named `name`.
inline uint8_t DiskByte(const std::string& name, uint64_t offset) {
  // For a name starting with 'd' (100), offset 8192 gives 100 + 2 = 102. The value goes up by one
  // each 4096 bytes and wraps at 256, so it repeats every 1 MiB.
  return static_cast<uint8_t>(name.empty() ? 0 : name[0] + offset / 4096);
}

class Source : public iokit::KextBlockSource {
 public:
  std::optional<uint64_t> Open(const std::string& bsdName) override {
    ++openCalls;
    current = bsdName;
    return uint64_t{1} << 30;
  }
  bool ReadBlock(uint64_t offset, uint8_t* block) override {
    // Keeps the list of offsets whole when reads come from several threads.
    std::lock_guard lock(mutex);
    offsets.push_back(offset);
    std::memset(block, DiskByte(current, offset), iokit::kKextBlockBytes);
    return true;
  }
  std::atomic<int> openCalls{0};
  std::string current;
  std::mutex mutex;
  std::vector<uint64_t> offsets;
};

class System : public iokit::KextSystem {
 public:
  explicit System(std::unique_ptr<iokit::KextBlockSource> source) : KextSystem(std::move(source)) {}
  int32_t LoadKextWithURL(const std::string& path) override {
    loadPaths.push_back(path);
    // With {5, 0} queued the first call fails with 5 and the second succeeds; only a result of 0
    // sets loaded_.
    const int32_t result = loadResults.empty() ? 0 : loadResults.front();
    if (!loadResults.empty()) loadResults.erase(loadResults.begin());
    if (result == 0) loaded_ = true;
    return result;
  }
  int32_t UnloadKextWithIdentifier(const std::string& identifier) override {
    ++unloadCalls;
    return KextSystem::UnloadKextWithIdentifier(identifier);
  }
  bool OpenService() override {
    ++openServiceCalls;
    // The call is counted even when refused; with serviceOpenable false the base class is not
    // asked.
    return serviceOpenable && KextSystem::OpenService();
  }
  std::vector<int32_t> loadResults;  // played in order; 0 once they run out
  std::vector<std::string> loadPaths;
  bool serviceOpenable = true;
  int unloadCalls = 0;
  int openServiceCalls = 0;
};

}  // namespace fake_kext
