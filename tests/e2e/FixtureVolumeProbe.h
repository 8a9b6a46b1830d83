#pragma once
// A committed fixture image as the scan service sees it (a device in the image's folder, named by
// the image's file name), and the checks the volume tests share.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "FixtureImages.h"
#include "ScanProbeRun.h"

struct FixtureDevice {
  std::string imagePath;  // "" when the image could not be unpacked
  std::string folder;
  std::string bsdName;

  FixtureDevice() = default;
  explicit FixtureDevice(const std::string& image) : imagePath(UnpackFixtureImage(image)) {
    if (imagePath.empty()) return;
    const std::filesystem::path path(imagePath);
    folder = path.parent_path().string();
    bsdName = path.filename().string();
  }
};

// The scan mode a save names: which scan the record came from.
constexpr uint64_t kDeletedScanMode = 1;
constexpr uint64_t kFormattedScanMode = 2;

// How the service is told about the volume: mount path, volume kind and type.
struct VolumeArguments {
  std::string rootDir;
  std::string kind;
  std::string type;
};

// "/Docs/2024/report.txt" -> folders {"Docs", "2024"} joined by `separator` with one after the
// last ("Docs/2024/" or "Docs\2024\"; "" in the root), and the name "report.txt".
inline void SplitManifestPath(const std::string& path, char separator, std::string& folders, std::string& name) {
  const size_t slash = path.rfind('/');
  name = path.substr(slash + 1);
  folders = slash == 0 ? std::string() : path.substr(1, slash);
  for (char& c : folders)
    if (c == '/') c = separator;
}

// Runs `scanprobe deleted|formatted` on the device and expects it to complete without failure.
inline ScanProbeOutput ScanToCompletion(const FixtureDevice& device, const VolumeArguments& volume,
                                        const std::string& command) {
  ScanProbeOutput scan = RunScanProbe({command, device.bsdName, volume.rootDir, volume.kind, volume.type}, device.folder);
  EXPECT_TRUE(scan.started) << scan.standardError;
  EXPECT_FALSE(scan.timedOut);
  EXPECT_EQ(scan.lastLine, "state: complete") << scan.standardError;
  EXPECT_EQ(scan.exitStatus, 0);
  return scan;
}

// Saves a scan record into `target` through the service and checks the copy against the
// manifest entry: a save without failure, progress at the full size, the same SHA-256.
inline void ExpectSavedByteForByte(const FixtureDevice& device, const VolumeArguments& volume,
                                   const NSDeletedFileModel& record, uint64_t scanMode, const ManifestEntry& entry,
                                   const std::string& target) {
  const ScanProbeOutput save = RunScanProbe({"save-deleted", record.JsonData(), target, device.bsdName, volume.rootDir,
                                             volume.kind, volume.type, std::to_string(scanMode)},
                                            device.folder);
  EXPECT_EQ(save.exitStatus, 0) << entry.path << ": " << save.lastLine << save.standardError;
  const auto state = ParseSaveLine(save.lastLine);
  ASSERT_TRUE(state) << entry.path << ": " << save.lastLine;
  EXPECT_TRUE(state->finished);
  EXPECT_EQ(state->failure, "") << entry.path;
  EXPECT_EQ(state->total, entry.size) << entry.path;
  EXPECT_EQ(state->done, entry.size) << entry.path;
  EXPECT_EQ(Sha256Hex(ReadWholeFile(target)), entry.sha256) << entry.path;
}

// A fixture volume scanned through the service, and the saves made from its records.
class ScannedVolume {
 protected:
  virtual ~ScannedVolume() = default;
  virtual VolumeArguments Volume() const = 0;

  // Scans `image` ("deleted" or "formatted") and keeps its records.
  void Scan(const std::string& image, const std::string& command) {
    device_ = FixtureDevice(image);
    ASSERT_FALSE(device_.imagePath.empty()) << image;
    records_ = DeletedRecords(ScanToCompletion(device_, Volume(), command));
  }

  void ExpectSaved(const NSDeletedFileModel& record, const ManifestEntry& entry, uint64_t scanMode) {
    ExpectSavedByteForByte(device_, Volume(), record, scanMode, entry, out_ / std::to_string(saves_++));
  }

  FixtureDevice device_;
  std::vector<NSDeletedFileModel> records_;
  ScratchFolder out_;
  int saves_ = 0;
};
