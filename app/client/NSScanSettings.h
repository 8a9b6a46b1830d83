#pragma once
// What the scan client reads of the application's settings and edition. The values live in
// the application's settings and language objects; the application hands the client a view of
// them, so the client stays free of widgets and testable headless.

#include <cstdint>
#include <memory>

class NSScanSettings {
 public:
  virtual ~NSScanSettings() = default;
  // Adds the catalogue of further known formats ("FILE_TYPE_COMMON") to a scan.
  virtual bool isScanOtherType() const = 0;
  // The edition flag: 0 domestic, anything else international.
  virtual int64_t International() const = 0;

  // Settings that never change.
  static std::shared_ptr<const NSScanSettings> Fixed(bool isScanOtherType, int64_t international);
  // Those of a fresh install: no user default "isScanOtherType" (YES) and no edition key (0).
  static std::shared_ptr<const NSScanSettings> Default();
};
