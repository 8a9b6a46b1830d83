#pragma once
// The volume a run of saves reads, kept set up between its files: opening the device and reading
// its boot sector and tables again for every small file cost more than writing the file. Only the
// save worker's thread uses it; the worker lets it go when its queue has been empty a while.
#include <memory>
#include <string>

#include "WideText.h"

template <class Volume>
class KeptVolume {
 public:
  // The volume of `bsdName` mounted at `rootDir`, made anew when another one is kept; null when
  // it does not open (`opened` tells), and then nothing is kept.
  template <class Opened>
  Volume* Open(const std::string& bsdName, const std::string& rootDir, Opened opened) {
    std::string key = bsdName;
    key.push_back('\0');
    key += rootDir;
    return OpenKeyed(
        std::move(key), [&] { return std::make_unique<Volume>(bsdName, getWStringFromString(rootDir)); }, opened);
  }
  // The same for a volume known by `key` alone and made by `make`.
  template <class Make, class Opened>
  Volume* OpenKeyed(std::string key, Make make, Opened opened) {
    if (volume_ && key == key_) return volume_.get();
    Release();
    std::unique_ptr<Volume> volume = make();
    if (!volume || !opened(*volume)) return nullptr;
    volume_ = std::move(volume);
    key_ = std::move(key);
    return volume_.get();
  }
  void Release() {
    volume_.reset();
    key_.clear();
  }

 private:
  std::unique_ptr<Volume> volume_;
  std::string key_;
};
