#include "ScannerRegistry.h"

bool AnyVolumeType(const std::string&) { return true; }
bool IsFAT32VolumeType(const std::string& volumeType) { return volumeType == kFAT32VolumeType; }
bool IsOtherThanFAT32VolumeType(const std::string& volumeType) { return volumeType != kFAT32VolumeType; }

const ScannerRegistration* FindScanner(const std::vector<ScannerRegistration>& table, const std::string& kind,
                                       const std::string& volumeType) {
  for (const ScannerRegistration& entry : table) {
    if (entry.kind != kind) continue;
    if (entry.acceptsVolumeType == nullptr || entry.acceptsVolumeType(volumeType)) return &entry;
  }
  return nullptr;
}
