#pragma once
// Client of the kernel extension: copies its bundle into the desktop user's
// home, loads and unloads it, opens its user client and reads disks through
// it in blocks of 4096 bytes. One shared instance per process.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "KextHost.h"
#include "KextStandIn.h"

enum KextLoadState : int64_t {
  KextNotLoaded = 0,   // initial, and after unloading
  KextReady = 1,       // loaded, user client open
  KextLoadFailed = 2,  // load failed other than by policy
  KextBlocked = 3,     // the system's policy refused it
  KextNoService = 4,   // loaded, but its service did not open
};

class NSKextManager {
 public:
  NSKextManager(std::shared_ptr<iokit::KextSystem> system, std::shared_ptr<KextHost> host);
  ~NSKextManager();  // unloads
  NSKextManager(const NSKextManager&) = delete;
  NSKextManager& operator=(const NSKextManager&) = delete;

  static NSKextManager& shareInstance();
  // Replaces the shared instance (tests); the one before is destroyed.
  static void InstallSharedInstance(std::unique_ptr<NSKextManager> instance);

  bool LoadKext();
  void UnLoadKext();
  bool isLoadKext() const { return state_ == KextReady; }
  void setIsKextScan(bool value);
  bool isKextScan() const { return isKextScan_; }
  bool isAuthorizationKext() const { return isAuthorizationKext_; }
  bool isReading() const { return isReading_; }
  int64_t EKextLoadState() const { return state_; }
  std::string MediaBSD() const;
  uint64_t lMediaSize() const;

  // Size of the disk, 0 on failure. The same name again asks nothing.
  uint64_t OpenDisk(const std::string& bsdName);
  // `size` bytes from `offset` of the disk opened last.
  bool ReadDisk(uint64_t offset, uint64_t size, uint8_t* data);
  // Opens `bsdName` and reads from it in one step, so readers of two disks
  // cannot get each other's bytes.
  bool ReadDisk(const std::string& bsdName, uint64_t offset, uint64_t size, uint8_t* data);
  // One read-block call of the user client.
  bool ReadDiskBlock(const iokit::InReadMediaData& in, size_t inSize, iokit::OutReadMediaData& out, size_t outSize);

  // The bundle copy in the home folder, made from the resource when missing.
  std::optional<std::string> KextCopyPath();
  bool OpenKextService();
  std::string HomePath() const;

 private:
  std::string HomeKextPath() const;
  uint64_t OpenDiskLocked(const std::string& bsdName);
  bool ReadDiskLocked(uint64_t offset, uint64_t size, uint8_t* data);
  bool ReadDiskBlockLocked(const iokit::InReadMediaData& in, size_t inSize, iokit::OutReadMediaData& out,
                           size_t outSize);

  std::shared_ptr<iokit::KextSystem> system_;
  std::shared_ptr<KextHost> host_;
  std::atomic<bool> isKextScan_{true};
  std::atomic<bool> isAuthorizationKext_{false};
  std::atomic<bool> isReading_{false};
  std::atomic<int64_t> state_{KextNotLoaded};
  std::mutex stateMutex_;  // loading and unloading; taken before ioMutex_
  mutable std::mutex ioMutex_;  // the user client: opening, reading, closing
  std::string mediaBsd_;
  uint64_t mediaSize_ = 0;
};

// Entry points of the raw device reader, over the shared instance.
int64_t OpenKextDisk(const char* bsdName);
bool ReadKextDisk(uint64_t offset, uint64_t size, uint8_t* data);
bool ReadKextDisk(const char* bsdName, uint64_t offset, uint64_t size, uint8_t* data);
bool isLoadingKextSuccessful();
