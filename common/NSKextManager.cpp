/*
 * Drives a kernel extension through its whole life: copy the bundle to the home folder, load it,
 * open its service, open a disk by name, read it in blocks, unload. LoadKext moves state_ to
 * KextReady, without which OpenDisk and the reads fail. stateMutex_ guards loading and unloading,
 * ioMutex_ the service and the disk opened last; code needing both takes stateMutex_ first. The
 * mutexes are not recursive, so public methods lock and hand over to the Locked ones, which expect
 * ioMutex_ to be held. The free functions at the end use the shared instance.
 */
#include "NSKextManager.h"

#include "ProcessWide.h"
#include "RootOnlyTree.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kBundleIdentifier = "com.sovren.data.recovery.kext";
constexpr const char* kBundleName = "SovrenKext.kext";
constexpr const char* kKeyKextScan = "KextScan";
constexpr const char* kKeyAuthorizationKext = "AuthorizationKext";

void LogLine(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// The extension bundle belongs to root and only root may enter it; without
// root rights there is nothing to change.
void RestrictBundleToRoot(const std::string& bundle) {
  if (::geteuid() == 0) RestrictTreeToRoot(bundle);
}

// Not destroyed at exit, so the shared manager's destructor, and the unload in it, runs only when
// InstallSharedInstance replaces it.
ProcessWide<NSKextManager> gShared;

}  // namespace

NSKextManager::NSKextManager(std::shared_ptr<iokit::KextSystem> system, std::shared_ptr<KextHost> host)
    : system_(std::move(system)), host_(std::move(host)) {
  isAuthorizationKext_ = host_->boolForKey(kKeyAuthorizationKext);
  if (host_->objectExists(kKeyKextScan)) {
    isKextScan_ = host_->boolForKey(kKeyKextScan);
  } else {
    // Stored with the next real change: a scan that only reads writes no settings file.
    isKextScan_ = true;
    host_->setBoolWithNextChange(kKeyKextScan, true);
  }
}

NSKextManager::~NSKextManager() { UnLoadKext(); }

NSKextManager& NSKextManager::shareInstance() {
  return gShared.Get(
      [] { return std::make_unique<NSKextManager>(std::make_shared<iokit::KextSystem>(), MakeProcessKextHost()); });
}

void NSKextManager::InstallSharedInstance(std::unique_ptr<NSKextManager> instance) {
  gShared.Install(std::move(instance));
}

// Turning this off does not unload a loaded extension; it only makes later LoadKext calls answer
// false.
void NSKextManager::setIsKextScan(bool value) {
  isKextScan_ = value;
  host_->setBool(kKeyKextScan, value);
}

std::string NSKextManager::MediaBSD() const {
  std::lock_guard lock(ioMutex_);
  return mediaBsd_;
}

uint64_t NSKextManager::lMediaSize() const {
  std::lock_guard lock(ioMutex_);
  return mediaSize_;
}

bool NSKextManager::LoadKext() {
  std::lock_guard lock(stateMutex_);
  if (!isKextScan_) return false;
  if (state_ == KextReady) return true;
  // The extension is already loaded, so only the opening of its service is tried again;
  // KextLoadFailed and KextBlocked go through the full load below.
  if (state_ == KextNoService) {
    if (!OpenKextService()) return false;
    state_ = KextReady;
    return true;
  }
  // When no copy can be made, the load is still tried at the home path and its return code decides
  // what follows.
  const std::string path = KextCopyPath().value_or(HomeKextPath());
  // Done before the load, since macOS refuses an extension whose files do not belong to root.
  RestrictBundleToRoot(path);
  int32_t result = system_->LoadKextWithURL(path);
  if (result == iokit::kKextReturnPolicyRefused) {
    LogLine("【日志】【内核】【加载失败】请在 系统偏好设置 - 安全性与隐私 - 通用 中允许来自开发者的系统软件");
    state_ = KextBlocked;
    return false;
  }
  if (result != iokit::kKextReturnSuccess) {
    LogLine("【日志】【内核】【加载状态】[返回值:" + std::to_string(result) + "]");
    state_ = KextLoadFailed;
    return false;
  }
  system_->WaitQuiet();
  // Loading is asked for again once WaitQuiet has returned; both calls must succeed before the
  // service is opened.
  result = system_->LoadKextWithURL(path);
  if (result != iokit::kKextReturnSuccess) {
    LogLine("【日志】【内核】【加载状态】[返回值:" + std::to_string(result) + "]");
    return false;
  }
  LogLine("【日志】【内核】【加载状态】[成功]");
  if (!OpenKextService()) {
    state_ = KextNoService;
    return false;
  }
  host_->setBool(kKeyAuthorizationKext, true);
  state_ = KextReady;
  return true;
}

void NSKextManager::UnLoadKext() {
  std::lock_guard stateLock(stateMutex_);
  {
    // The service closes before the unload, as the kernel does not let go of an extension whose
    // client is still open. Clearing the name makes the first OpenDisk after a reload ask the
    // extension again instead of answering from memory.
    std::lock_guard ioLock(ioMutex_);
    mediaBsd_.clear();
    mediaSize_ = 0;
    if (system_->IsServiceOpen()) system_->CloseService();
  }
  if (state_ == KextReady || state_ == KextNoService) {
    system_->UnloadKextWithIdentifier(kBundleIdentifier);
    state_ = KextNotLoaded;
    LogLine("【日志】【内核】【卸载完成】");
  }
}

bool NSKextManager::OpenKextService() {
  std::lock_guard lock(ioMutex_);
  return system_->OpenService();
}

std::string NSKextManager::HomePath() const { return host_->DesktopUserHome(); }

std::string NSKextManager::HomeKextPath() const {
  return (fs::path(HomePath()) / ".sovren" / kBundleName).string();
}

std::optional<std::string> NSKextManager::KextCopyPath() {
  const fs::path target = HomeKextPath();
  std::error_code error;
  // symlink_status does not follow links, so even a dangling link counts as present. What is found
  // is used as it is, not compared with the resource.
  if (fs::exists(fs::symlink_status(target, error))) return target.string();
  const fs::path resource = fs::path(host_->ResourceDir()) / kBundleName;
  if (!fs::is_directory(resource, error)) return std::nullopt;
  if (!host_->CreateUserFolder(target.parent_path().string())) return std::nullopt;
  fs::copy(resource, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  if (error) return std::nullopt;
  return target.string();
}

uint64_t NSKextManager::OpenDisk(const std::string& bsdName) {
  std::lock_guard lock(ioMutex_);
  return OpenDiskLocked(bsdName);
}

uint64_t NSKextManager::OpenDiskLocked(const std::string& bsdName) {
  if (state_ != KextReady || !system_->IsServiceOpen() || bsdName.empty()) return 0;
  if (bsdName == mediaBsd_) return mediaSize_;
  iokit::KextOpenDiskRequest request;
  if (bsdName.size() >= sizeof request.name) return 0;  // name and its NUL must fit
  std::memcpy(request.name, bsdName.data(), bsdName.size());
  uint8_t size[8] = {};
  if (!system_->CallStructMethod(iokit::kSelectorOpenDisk, reinterpret_cast<const uint8_t*>(&request),
                                 sizeof request, size, sizeof size)) {
    return 0;
  }
  uint64_t value = 0;
  // The reply is little-endian, so its bytes are joined from the last down: 00 10 00 00 00 00 00
  // 00 gives 0x1000, or 4096.
  for (int i = 7; i >= 0; --i) value = (value << 8) | size[i];
  mediaBsd_ = bsdName;
  mediaSize_ = value;
  return value;
}

bool NSKextManager::ReadDisk(uint64_t offset, uint64_t size, uint8_t* data) {
  std::lock_guard lock(ioMutex_);
  return ReadDiskLocked(offset, size, data);
}

bool NSKextManager::ReadDisk(const std::string& bsdName, uint64_t offset, uint64_t size, uint8_t* data) {
  std::lock_guard lock(ioMutex_);
  if (OpenDiskLocked(bsdName) == 0) return false;
  return ReadDiskLocked(offset, size, data);
}

bool NSKextManager::ReadDiskLocked(uint64_t offset, uint64_t size, uint8_t* data) {
  if (data == nullptr) return false;
  // 10000 bytes take 10000 / 4096 = 2 whole blocks plus one; the last copy is min(4096, 10000 -
  // 8192) = 1808 bytes, so `data` is not written past `size`. A size of 0 still asks for one block
  // but copies nothing.
  constexpr uint64_t kBlock = iokit::kKextBlockBytes;
  // A size past whole blocks reads its tail with one more block.
  const uint64_t blocks = size > kBlock ? size / kBlock + (size % kBlock != 0 ? 1 : 0) : 1;
  isReading_ = true;
  bool ok = true;
  iokit::OutReadMediaData block;
  for (uint64_t i = 0; i < blocks && ok; ++i) {
    const uint64_t done = i * kBlock;
    if (offset > UINT64_MAX - done) {
      ok = false;
      break;
    }
    iokit::InReadMediaData in;
    in.SetOffset(offset + done);
    // If a reply fills less than the block, the rest then reads as zeros instead of bytes of the
    // block before.
    std::memset(block.data, 0, sizeof block.data);
    ok = ReadDiskBlockLocked(in, sizeof in, block, sizeof block);
    if (ok) std::memcpy(data + done, block.data, static_cast<size_t>(std::min<uint64_t>(kBlock, size - done)));
  }
  isReading_ = false;
  return ok;
}

bool NSKextManager::ReadDiskBlock(const iokit::InReadMediaData& in, size_t inSize, iokit::OutReadMediaData& out,
                                  size_t outSize) {
  std::lock_guard lock(ioMutex_);
  return ReadDiskBlockLocked(in, inSize, out, outSize);
}

bool NSKextManager::ReadDiskBlockLocked(const iokit::InReadMediaData& in, size_t inSize,
                                        iokit::OutReadMediaData& out, size_t outSize) {
  // The sizes may be smaller than the structures but not larger, which keeps the call within both.
  if (state_ != KextReady || !system_->IsServiceOpen() || inSize > sizeof in || outSize > sizeof out) return false;
  return system_->CallStructMethod(iokit::kSelectorReadBlock, reinterpret_cast<const uint8_t*>(&in), inSize,
                                   out.data, outSize);
}

int64_t OpenKextDisk(const char* bsdName) {
  if (bsdName == nullptr) return 0;
  const uint64_t size = NSKextManager::shareInstance().OpenDisk(bsdName);
  // A size beyond the signed range becomes 0, the same answer as a failed open.
  return size > static_cast<uint64_t>(INT64_MAX) ? 0 : static_cast<int64_t>(size);
}

bool ReadKextDisk(uint64_t offset, uint64_t size, uint8_t* data) {
  return NSKextManager::shareInstance().ReadDisk(offset, size, data);
}

bool ReadKextDisk(const char* bsdName, uint64_t offset, uint64_t size, uint8_t* data) {
  if (bsdName == nullptr) return false;
  return NSKextManager::shareInstance().ReadDisk(std::string(bsdName), offset, size, data);
}

// Makes the shared instance when there is none, but does not load the extension.
bool isLoadingKextSuccessful() { return NSKextManager::shareInstance().isLoadKext(); }
