/*
 * Supplies scan settings whose two values are set at construction and have no setters, handed out
 * as shared pointers to the abstract interface.
 */
#include "NSScanSettings.h"

namespace {

class FixedScanSettings final : public NSScanSettings {
 public:
  FixedScanSettings(bool isScanOtherType, int64_t international)
      : m_isScanOtherType(isScanOtherType), m_International(international) {}
  bool isScanOtherType() const override { return m_isScanOtherType; }
  int64_t International() const override { return m_International; }

 private:
  bool m_isScanOtherType;
  int64_t m_International;
};

}  // namespace

std::shared_ptr<const NSScanSettings> NSScanSettings::Fixed(bool isScanOtherType, int64_t international) {
  return std::make_shared<const FixedScanSettings>(isScanOtherType, international);
}

std::shared_ptr<const NSScanSettings> NSScanSettings::Default() {
  // Built once, on the first call, even if several threads arrive together; later calls return the
  // same object.
  static const auto settings = Fixed(true, 0);
  return settings;
}
