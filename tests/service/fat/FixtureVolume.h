#pragma once
// A committed fixture image as a device: its folder becomes the device folder and its
// file name the BSD name.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FixtureImages.h"

struct FixtureVolume {
  std::string bsdName;
  std::string imagePath;
  bool ok = false;

  explicit FixtureVolume(const std::string& name) {
    imagePath = UnpackFixtureImage(name);
    if (imagePath.empty()) return;
    const std::filesystem::path path(imagePath);
    ::setenv("MIRENDALE_DEVICE_DIR", path.parent_path().c_str(), 1);
    bsdName = path.filename().string();
    ok = true;
  }
};

// "/Docs/2024/report.txt" -> folder "Docs/2024/" and name "report.txt".
inline void SplitManifestPath(const std::string& path, std::string& folder, std::string& name) {
  const size_t slash = path.rfind('/');
  folder = path.substr(1, slash);  // without the leading "/", with the trailing one
  if (slash == 0) folder.clear();
  name = path.substr(slash + 1);
}
