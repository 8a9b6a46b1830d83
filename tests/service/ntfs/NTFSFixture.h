#pragma once
// Unpacked NTFS fixture images, named to the device resolver by their file names.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "FixtureImages.h"
#include "RecordingDelegate.h"
#include "ScanNTFS.h"

// Unpacks `name` and points MIRENDALE_DEVICE_DIR at its folder; the BSD name, or "" on failure.
inline std::string PrepareNTFSImage(const std::string& name) {
  std::string path = UnpackFixtureImage(name);
  if (path.empty()) return "";
  std::filesystem::path image(path);
  setenv("MIRENDALE_DEVICE_DIR", image.parent_path().c_str(), 1);
  return image.filename().string();
}

// "/a/b/c.txt" -> {"c.txt", "a\b\"}: the name and the folder path the scanner builds.
inline std::pair<std::string, std::string> SplitManifestPath(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string name = path.substr(slash + 1);
  std::string folders = path.substr(1, slash == 0 ? 0 : slash - 1);
  std::string out;
  size_t start = 0;
  while (start < folders.size()) {
    size_t end = folders.find('/', start);
    if (end == std::string::npos) end = folders.size();
    out += folders.substr(start, end - start) + "\\";
    start = end + 1;
  }
  return {name, out};
}

// Scans fixture `name` into `delegate`: the formatted scan for "ntfs-formatted", else the
// deleted-file scan, both with the root folder "/mnt/ntfs". The BSD name, or "" on failure.
inline std::string ScanFixture(const std::string& name, ScanNTFS& scanner, RecordingDelegate& delegate) {
  std::string bsd = PrepareNTFSImage(name);
  if (bsd.empty()) return bsd;
  scanner.delegate = &delegate;
  if (name == "ntfs-formatted") scanner.formattedScan(bsd, "/mnt/ntfs");
  else scanner.scan(bsd, "/mnt/ntfs", "/mnt/ntfs");
  return bsd;
}
