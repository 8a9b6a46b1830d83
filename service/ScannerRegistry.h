#pragma once
// Which file-system scanner serves a volume: one entry per scanner, chosen by the
// volume kind (compared exactly, with its case) and a test of the volume type.
// Every scanner fulfils the ScannerBase contract and offers
//   scan(bsdName, scanPath, rootDir)          the deleted-file scan
//   formattedScan(bsdName, rootDir)           the formatted scan, or
//   formattedScan(bsdName)                    where the scanner needs no mount path.
// The entries built into the service stand in ScannerTable.cpp.

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "ScannerBase.h"
#include "VolumeKinds.h"

// The volume a scan walks: its device and its mount path.
struct ScanVolume {
  std::string bsdName;
  std::string rootDir;
};

struct ScannerRegistration {
  std::string name;  // the scanner's slot in the connection object ("FAT32Scan", ...)
  std::string kind;  // volume kind, compared exactly
  VolumeTypeTest acceptsVolumeType = nullptr;
  std::unique_ptr<ScannerBase> (*make)() = nullptr;
  // The walk of the whole volume: the mount path is both the start folder and the mount path.
  void (*deletedScan)(ScannerBase& scanner, const ScanVolume& volume) = nullptr;
  void (*formattedScan)(ScannerBase& scanner, const ScanVolume& volume) = nullptr;
};

// An entry for a scanner class: ScannerEntry<ScanFAT32>("FAT32Scan", "msdos", IsFAT32VolumeType).
template <class Scanner>
ScannerRegistration ScannerEntry(std::string name, std::string kind, VolumeTypeTest acceptsVolumeType) {
  static_assert(std::is_base_of_v<ScannerBase, Scanner>, "a scanner derives from ScannerBase");
  ScannerRegistration entry;
  entry.name = std::move(name);
  entry.kind = std::move(kind);
  entry.acceptsVolumeType = acceptsVolumeType;
  entry.make = []() -> std::unique_ptr<ScannerBase> { return std::make_unique<Scanner>(); };
  entry.deletedScan = [](ScannerBase& scanner, const ScanVolume& volume) {
    static_cast<Scanner&>(scanner).scan(volume.bsdName, volume.rootDir, volume.rootDir);
  };
  entry.formattedScan = [](ScannerBase& base, const ScanVolume& volume) {
    auto& scanner = static_cast<Scanner&>(base);
    if constexpr (requires { scanner.formattedScan(volume.bsdName, volume.rootDir); }) {
      scanner.formattedScan(volume.bsdName, volume.rootDir);
    } else {
      scanner.formattedScan(volume.bsdName);
    }
  };
  return entry;
}

// An entry for a scanner of one of the file systems the service reads: its kind and type test
// come from the volume-kind table.
template <class Scanner>
ScannerRegistration ScannerEntry(std::string name, VolumeFileSystem fileSystem) {
  const VolumeKindRow& row = VolumeKindOf(fileSystem);
  return ScannerEntry<Scanner>(std::move(name), row.kind, row.acceptsVolumeType);
}

// The scanners built into the service (ScannerTable.cpp).
std::vector<ScannerRegistration> BuiltInScanners();

// The first entry whose kind equals `kind` exactly and that accepts `volumeType`; null when none.
const ScannerRegistration* FindScanner(const std::vector<ScannerRegistration>& table, const std::string& kind,
                                       const std::string& volumeType);
