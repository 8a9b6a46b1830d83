#pragma once
// Stand-in for the kernel extension and the system calls that reach it:
// loading and unloading (which load no code here), the service's user client
// and its two calls, open a disk by BSD name and read one 4096-byte block.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace iokit {

inline constexpr size_t kKextBlockBytes = 4096;
inline constexpr size_t kOpenDiskRequestBytes = 24;  // KextOpenDiskRequest
inline constexpr size_t kReadMediaRequestBytes = 16;  // InReadMediaData
inline constexpr uint32_t kSelectorOpenDisk = 0;
inline constexpr uint32_t kSelectorReadBlock = 1;

inline constexpr int32_t kKextReturnSuccess = 0;
// The system's policy refused the extension: the user has not allowed it yet.
inline constexpr int32_t kKextReturnPolicyRefused = static_cast<int32_t>(0xdc00801bU);
// No extension bundle at the given path.
inline constexpr int32_t kKextReturnBundleMissing = static_cast<int32_t>(0xdc008010U);
// Unloading an extension that is not loaded.
inline constexpr int32_t kKextReturnNotLoaded = static_cast<int32_t>(0xdc008012U);

// Structures of the two user-client calls, byte for byte (integers little-endian).
struct KextOpenDiskRequest {
  char name[kOpenDiskRequestBytes] = {};  // BSD name in UTF-8, NUL, zeros
};
static_assert(sizeof(KextOpenDiskRequest) == 24);

struct InReadMediaData {
  uint8_t flag = 0;  // always 0
  uint8_t reserved[7] = {};
  uint8_t offsetLe[8] = {};  // byte offset on the open disk
  void SetOffset(uint64_t offset) {
    for (int i = 0; i < 8; ++i) offsetLe[i] = static_cast<uint8_t>(offset >> (8 * i));
  }
};
static_assert(sizeof(InReadMediaData) == kReadMediaRequestBytes);

struct OutReadMediaData {
  uint8_t data[kKextBlockBytes] = {};
};
static_assert(sizeof(OutReadMediaData) == kKextBlockBytes);

// What the extension reads from: the disk opened last.
class KextBlockSource {
 public:
  virtual ~KextBlockSource() = default;
  // Opens the disk (closing the one open before); its size in bytes.
  virtual std::optional<uint64_t> Open(const std::string& bsdName) = 0;
  // kKextBlockBytes from `offset` of the open disk into `block`; bytes past the
  // disk's end are zero. False when no disk is open, the offset lies at or past
  // the end, or the device fails.
  virtual bool ReadBlock(uint64_t offset, uint8_t* block) = 0;
};

// Block devices by BSD name through ResolveDevicePath, read with pread.
std::unique_ptr<KextBlockSource> MakeDeviceBlockSource();

// The extension as this process sees it. Tests override the virtual steps to
// play load outcomes and inject a block source.
class KextSystem {
 public:
  explicit KextSystem(std::unique_ptr<KextBlockSource> source = MakeDeviceBlockSource());
  virtual ~KextSystem();
  KextSystem(const KextSystem&) = delete;
  KextSystem& operator=(const KextSystem&) = delete;

  // KextManagerLoadKextWithURL: succeeds when a bundle folder is at the path.
  virtual int32_t LoadKextWithURL(const std::string& bundlePath);
  // KextManagerUnloadKextWithIdentifier.
  virtual int32_t UnloadKextWithIdentifier(const std::string& identifier);
  // IOKitWaitQuiet: nothing to wait for here.
  virtual void WaitQuiet();
  // Finds the service "com_sovren_Service" and opens its user client (type 0).
  virtual bool OpenService();
  virtual void CloseService();

  // One structure-in, structure-out call of the open user client.
  bool CallStructMethod(uint32_t selector, const uint8_t* input, size_t inputSize, uint8_t* output,
                        size_t outputSize);

  bool IsLoaded() const { return loaded_; }
  bool IsServiceOpen() const { return serviceOpen_; }

 protected:
  std::atomic<bool> loaded_{false};
  std::atomic<bool> serviceOpen_{false};

 private:
  bool OpenDiskCall(const uint8_t* input, uint8_t* output);
  bool ReadBlockCall(const uint8_t* input, uint8_t* output);

  std::unique_ptr<KextBlockSource> source_;
};

}  // namespace iokit
