/*
 * Fills the online settings from two layers, a property list and the user defaults laid over it.
 * Read loads the list once into a SettingsSource and asks it for one key per field. A key that
 * neither layer holds leaves an empty text or 0 instead of raising an error, so callers have to
 * expect blank values.
 */
#include "OnlineSettings.h"

#include "PropertyList.h"
#include "StandardPaths.h"
#include "UserDefaults.h"

namespace {

class SettingsSource {
 public:
  SettingsSource(const std::string& plist, const foundation::NSUserDefaults* defaults)
      : m_Plist(foundation::ReadPropertyListFile(plist)), m_Defaults(defaults) {}

  // An entry of the list that is not text counts as missing, the same as no entry or no list.
  std::string text(const char* key) const {
    if (m_Defaults != nullptr) {
      if (auto value = m_Defaults->stringForKey(key)) return *value;
    }
    const foundation::PlistValue* entry = m_Plist ? m_Plist->find(key) : nullptr;
    const std::string* value = entry != nullptr ? entry->asString() : nullptr;
    return value != nullptr ? *value : std::string();
  }

  int64_t integer(const char* key) const {
    // integerForKey returns a bare number that cannot say "absent", so existence is asked first: a
    // stored default of 0 then still overrides a 7 in the list.
    if (m_Defaults != nullptr && m_Defaults->objectExists(key)) return m_Defaults->integerForKey(key);
    const foundation::PlistValue* entry = m_Plist ? m_Plist->find(key) : nullptr;
    if (entry == nullptr) return 0;
    if (auto number = entry->asInteger()) return *number;
    return 0;
  }

 private:
  std::optional<foundation::PlistValue> m_Plist;
  // Borrowed and possibly null; it has to outlive the source, which lives no longer than one call
  // of Read.
  const foundation::NSUserDefaults* m_Defaults;
};

}  // namespace

OnlineSettings OnlineSettings::Read(const std::string& configurationPlist, const foundation::NSUserDefaults* defaults) {
  const SettingsSource source(configurationPlist, defaults);
  OnlineSettings settings;
  settings.StatisticsServer = source.text("StatisticsServer");
  settings.InternationalStatisticsServer = source.text("InternationalStatisticsServer");
  settings.UploadPublicKey = source.text("UploadPublicKey");
  settings.EventServer = source.text("EventServer");
  settings.EventAppId = static_cast<int32_t>(source.integer("EventAppId"));
  settings.PayloadKey = source.text("PayloadKey");
  settings.FeedbackServer = source.text("FeedbackServer");
  settings.FeedbackSecret = source.text("FeedbackSecret");
  settings.UpdateServer = source.text("UpdateServer");
  settings.InternationalUpdateServer = source.text("InternationalUpdateServer");
  settings.DownloadServer = source.text("DownloadServer");
  settings.InternationalDownloadServer = source.text("InternationalDownloadServer");
  settings.ApplicationsFolder = source.text("ApplicationsFolder");
  return settings;
}

const OnlineSettings& OnlineSettings::shared() {
  // The language initialises a local static once, even when several threads arrive together.
  // Defaults changed after that first call are not seen until the application restarts.
  static const OnlineSettings settings =
      Read(foundation::ResourceDir() + "/Configuration.plist", &foundation::NSUserDefaults::standardUserDefaults());
  return settings;
}
