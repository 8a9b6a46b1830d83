/*
 * Gathers the run's settings from the user defaults, property lists and the machine's network
 * address, and writes changed options back to the defaults. The constructor loads in a fixed
 * order: the machine code, the take-over of an older settings file, the stored options, then
 * channel and edition. After that the options are answered from members, while the statistics
 * flags go to the defaults at every call. The defaults and the paths come in through
 * ConfigurationSources, whose defaults pointer must be set and must outlive the object.
 */
#include "Configuration.h"

#include "ProcessWide.h"

#include <cstdio>
#include <ctime>

#include "Dates.h"
#include "HomeFiles.h"
#include "MacAddress.h"
#include "NSStringMyExtensions.h"
#include "PropertyList.h"
#include "RecordText.h"
#include "ShellLog.h"
#include "StandardPaths.h"

namespace {

constexpr char kStatInstallation[] = "StatInstallation_Key";
constexpr char kStatNewInstallation[] = "StatNewInstallation_Key";
constexpr char kStatActive[] = "StatActive_Key";
constexpr char kStatNewActive[] = "StatNewActive_Key";

// The daily statistics flags store this text, so they lapse at local midnight without being
// cleared.
std::string Today() { return foundation::FormatLocalTime(time(nullptr), "yyyy/MM/dd"); }

// Booleans, numbers and texts all count, as the defaults' own boolean reading does.
std::optional<bool> NumericTruth(const foundation::PlistValue& value) {
  // Any number but zero is true, 2 or 0.5 as much as 1. A value of another kind, such as a list,
  // gives nullopt, and LoadConfiguration then leaves the edition as it was.
  if (auto flag = value.asBool()) return *flag;
  if (auto number = value.asInteger()) return *number != 0;
  if (auto real = value.asReal()) return *real != 0;
  if (const auto* text = value.asString()) return record_text::ParseTruth(*text);
  return std::nullopt;
}

}  // namespace

ConfigurationSources ConfigurationSources::System() {
  ConfigurationSources sources;
  sources.defaults = &foundation::NSUserDefaults::standardUserDefaults();
  sources.configurationPlist = foundation::ResourceDir() + "/Configuration.plist";
  sources.cacheFolder = foundation::CacheFolder();
  // A function rather than a value, so the address is looked up at each macAddress() call.
  sources.macAddress = [] { return MacAddressText(PrimaryMacAddress("/sys/class/net")); };
  return sources;
}

Configuration& Configuration::shareInstance() {
  static ProcessWide<Configuration> shared;
  return shared.Get([] { return std::make_unique<Configuration>(ConfigurationSources::System()); });
}

Configuration::Configuration(ConfigurationSources sources) : m_Sources(std::move(sources)) {
  const std::string hash = MyExtensions::md5(macAddress());
  // The first 16 characters of the hash; the code changes whenever the address text does.
  m_MachineCode = hash.substr(0, 16);
  const bool migrated = ToConfigData();
  auto& defaults = *m_Sources.defaults;
  // After a migration the member already holds the old file's choice. The objectExists tests keep
  // the initial true for an option that was never stored.
  if (!migrated && defaults.objectExists("isScanOtherType")) m_isScanOtherType = defaults.boolForKey("isScanOtherType");
  if (defaults.objectExists("isShowThumbnail")) m_isShowThumbnail = defaults.boolForKey("isShowThumbnail");
  if (defaults.objectExists("isScanSaveRecord")) m_isScanSaveRecord = defaults.boolForKey("isScanSaveRecord");
  LoadConfiguration();
  NSLog("【日志】渠道号[" + m_Partner + "]");
}

void Configuration::setIsScanOtherType(bool value) {
  // The member serves this run, the stored 1 or 0 the next one, where the constructor reads it
  // with boolForKey.
  m_isScanOtherType = value;
  m_Sources.defaults->setInteger("isScanOtherType", value ? 1 : 0);
}

void Configuration::setIsShowThumbnail(bool value) {
  m_isShowThumbnail = value;
  m_Sources.defaults->setInteger("isShowThumbnail", value ? 1 : 0);
}

void Configuration::setIsScanSaveRecord(bool value) {
  m_isScanSaveRecord = value;
  m_Sources.defaults->setInteger("isScanSaveRecord", value ? 1 : 0);
}

// The installation flags are set once for good; nothing in this class clears them.
bool Configuration::isStatInstallation() const { return m_Sources.defaults->boolForKey(kStatInstallation); }
bool Configuration::isStatNewInstallation() const { return m_Sources.defaults->boolForKey(kStatNewInstallation); }
void Configuration::SaveStatInstallation() { m_Sources.defaults->setBool(kStatInstallation, true); }
void Configuration::SaveStatNewInstallation() { m_Sources.defaults->setBool(kStatNewInstallation, true); }

bool Configuration::isStatActive() const { return m_Sources.defaults->stringForKey(kStatActive) == Today(); }
bool Configuration::isStatNewActive() const { return m_Sources.defaults->stringForKey(kStatNewActive) == Today(); }
void Configuration::SaveStatActive() { m_Sources.defaults->setString(kStatActive, Today()); }
void Configuration::SaveStatNewActive() { m_Sources.defaults->setString(kStatNewActive, Today()); }

std::string Configuration::macAddress() const {
  // Without a source the text of a value-initialised address is used, so all such configurations
  // share one machine code.
  return m_Sources.macAddress ? m_Sources.macAddress() : MacAddressText(MacAddressBytes{});
}

bool Configuration::ToConfigData() {
  NSLog("【日志】缓存路径[" + m_Sources.cacheFolder + "]");
  // The older settings file sits in the cache folder itself, beside what this version keeps
  // there, so only the file goes, never the folder.
  const std::string oldSettings = m_Sources.cacheFolder + "/UserInfo.plist";
  const auto dictionary = foundation::ReadPropertyListFile(oldSettings);
  // Without a dictionary there is no migration: the defaults and the file stay untouched.
  if (!dictionary || !dictionary->isDictionary()) return false;
  const foundation::PlistValue* entry = dictionary->find("isScanOtherType");
  if (entry != nullptr && entry->asString() != nullptr && !entry->asString()->empty()) {
    m_isScanOtherType = record_text::ParseTruth(*entry->asString());
  }
  // Written even when the entry is missing or empty; the option then keeps its present value,
  // which is true during construction.
  m_Sources.defaults->setInteger("isScanOtherType", m_isScanOtherType ? 1 : 0);
  // Were the file left, every start would take the option from it again and override what the user
  // chose since.
  foundation::RemoveHomeFile(oldSettings);
  return true;
}

void Configuration::LoadConfiguration() {
  const std::string folder = m_Sources.cacheFolder + "/MirendaleRecovery";
  NSLog("【日志】渠道路径[" + folder + "]");
  if (const auto partner = foundation::ReadPropertyListFile(folder + "/Partner.plist")) {
    const foundation::PlistValue* entry = partner->find("Partner");
    if (entry != nullptr) {
      // The channel may be a text or a whole number, 12 becoming "12"; anything else leaves the
      // initial "0".
      if (const auto* text = entry->asString()) m_Partner = *text;
      else if (auto number = entry->asInteger()) m_Partner = std::to_string(*number);
    }
  }
  if (auto international = InternationalFromConfigurationPlist(m_Sources.configurationPlist)) {
    m_International = *international;
  }
}

std::optional<bool> InternationalFromConfigurationPlist(const std::string& path) {
  const auto dictionary = foundation::ReadPropertyListFile(path);
  if (!dictionary) return std::nullopt;
  const foundation::PlistValue* entry = dictionary->find("International");
  if (entry == nullptr) return std::nullopt;
  return NumericTruth(*entry);
}
