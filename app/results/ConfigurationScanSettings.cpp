/*
 * Forwards both settings queries to process-wide singletons through one stateless adapter, which
 * is built on the first call and then shared by every caller, so holders never need a refreshed
 * copy.
 */
#include "ConfigurationScanSettings.h"

#include "Configuration.h"
#include "NSLanguage.h"

namespace {

class ApplicationScanSettings final : public NSScanSettings {
 public:
  bool isScanOtherType() const override { return Configuration::shareInstance().isScanOtherType(); }
  int64_t International() const override { return NSLanguage::shareInstance().International(); }
};

}  // namespace

std::shared_ptr<const NSScanSettings> ConfigurationScanSettings() {
  static const auto settings = std::make_shared<const ApplicationScanSettings>();
  return settings;
}
