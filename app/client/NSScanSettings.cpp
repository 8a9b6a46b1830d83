#include "NSScanSettings.h"

#include "PropertyList.h"
#include "StandardPaths.h"
#include "UserDefaults.h"

namespace {

class DefaultScanSettings final : public NSScanSettings {
 public:
  DefaultScanSettings() {
    if (auto plist = foundation::ReadPropertyListFile(foundation::ResourceDir() + "/Configuration.plist"))
      if (const foundation::PlistValue* value = plist->find("International"))
        m_International = value->asInteger().value_or(0);
  }
  bool isScanOtherType() const override {
    auto& defaults = foundation::NSUserDefaults::standardUserDefaults();
    return !defaults.objectExists("isScanOtherType") || defaults.boolForKey("isScanOtherType");
  }
  int64_t International() const override { return m_International; }

 private:
  int64_t m_International = 0;
};

}  // namespace

std::shared_ptr<const NSScanSettings> NSScanSettings::Default() {
  static const auto settings = std::make_shared<const DefaultScanSettings>();
  return settings;
}
