/*
 * Plays the extension's load state and its two calls inside this process. Loading must come before
 * OpenService, and an open service before CallStructMethod; unloading shuts the service again.
 * CallStructMethod matches a request by selector and sizes, then the disk name or offset in it
 * goes to the block source, which does the reading.
 */
#include "KextStandIn.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace iokit {
namespace {

constexpr const char* kBundleIdentifier = "com.sovren.data.recovery.kext";

uint64_t ReadLe64(const uint8_t* p) {
  uint64_t value = 0;
  // Starts at the highest byte: 00 10 and six zeros give 4096.
  for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

void WriteLe64(uint8_t* p, uint64_t value) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

KextSystem::KextSystem(std::unique_ptr<KextBlockSource> source) : source_(std::move(source)) {}

KextSystem::~KextSystem() = default;

int32_t KextSystem::LoadKextWithURL(const std::string& bundlePath) {
  std::error_code error;
  // With an error_code, a path that cannot be examined counts as missing instead of throwing.
  if (bundlePath.empty() || !std::filesystem::is_directory(bundlePath, error)) return kKextReturnBundleMissing;
  loaded_ = true;
  return kKextReturnSuccess;
}

int32_t KextSystem::UnloadKextWithIdentifier(const std::string& identifier) {
  if (identifier != kBundleIdentifier || !loaded_) return kKextReturnNotLoaded;
  CloseService();
  loaded_ = false;
  return kKextReturnSuccess;
}

void KextSystem::WaitQuiet() {}

bool KextSystem::OpenService() {
  if (!loaded_) return false;
  serviceOpen_ = true;
  return true;
}

void KextSystem::CloseService() { serviceOpen_ = false; }

bool KextSystem::CallStructMethod(uint32_t selector, const uint8_t* input, size_t inputSize, uint8_t* output,
                                  size_t outputSize) {
  if (!serviceOpen_ || source_ == nullptr || input == nullptr || output == nullptr) return false;
  // The sizes must match exactly, since the handlers use fixed offsets without checking lengths
  // themselves.
  if (selector == kSelectorOpenDisk && inputSize == kOpenDiskRequestBytes && outputSize == 8) {
    return OpenDiskCall(input, output);
  }
  if (selector == kSelectorReadBlock && inputSize == kReadMediaRequestBytes && outputSize == kKextBlockBytes) {
    return ReadBlockCall(input, output);
  }
  return false;
}

bool KextSystem::OpenDiskCall(const uint8_t* input, uint8_t* output) {
  // The NUL must lie within the 24 bytes, so a name has at most 23; "disk2" has its NUL at index
  // 5.
  const void* nul = std::memchr(input, 0, kOpenDiskRequestBytes);
  if (nul == nullptr) return false;
  const std::string name(reinterpret_cast<const char*>(input), static_cast<const uint8_t*>(nul) - input);
  const auto size = source_->Open(name);
  if (!size) return false;
  WriteLe64(output, *size);
  return true;
}

bool KextSystem::ReadBlockCall(const uint8_t* input, uint8_t* output) {
  // The offset follows the flag and seven reserved bytes, which are not looked at.
  return source_->ReadBlock(ReadLe64(input + 8), output);
}

}  // namespace iokit
