#pragma once
// What the scan client reads of the application's settings and edition.

#include <cstdint>
#include <memory>

class NSScanSettings {
 public:
  virtual ~NSScanSettings() = default;
  // Adds the catalogue of further known formats ("FILE_TYPE_COMMON") to a scan.
  virtual bool isScanOtherType() const = 0;
  // The edition flag: 0 domestic, anything else international.
  virtual int64_t International() const = 0;

  // The user default "isScanOtherType" (YES when absent) and the key "International" of the
  // resource "Configuration.plist" (0 when absent).
  static std::shared_ptr<const NSScanSettings> Default();
};
