/*
 * Table order decides between overlapping entries; an entry without a type test takes every volume
 * type of its kind.
 */
#include "ScannerRegistry.h"

const ScannerRegistration* FindScanner(const std::vector<ScannerRegistration>& table, const std::string& kind,
                                       const std::string& volumeType) {
  for (const ScannerRegistration& entry : table) {
    if (entry.kind != kind) continue;
    if (entry.acceptsVolumeType == nullptr || entry.acceptsVolumeType(volumeType)) return &entry;
  }
  return nullptr;
}
