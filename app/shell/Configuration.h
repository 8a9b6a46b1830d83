#pragma once

// The application's settings for the run: edition switch, scan options, machine and channel
// identifiers, sector size and the acknowledged-statistics flags.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "UserDefaults.h"

struct ConfigurationSources {
  foundation::NSUserDefaults* defaults = nullptr;
  // The "Configuration" resource (a property list with "International").
  std::string configurationPlist;
  // The cache folder: "MirendaleRecovery/Partner.plist" in it, and an older "UserInfo.plist".
  std::string cacheFolder;
  std::function<std::string()> macAddress;

  static ConfigurationSources System();
};

class Configuration {
 public:
  static Configuration& shareInstance();
  explicit Configuration(ConfigurationSources sources);

  bool International() const { return m_International; }
  bool isScanOtherType() const { return m_isScanOtherType; }
  bool isShowThumbnail() const { return m_isShowThumbnail; }
  bool isScanSaveRecord() const { return m_isScanSaveRecord; }
  const std::string& MachineCode() const { return m_MachineCode; }
  const std::string& Partner() const { return m_Partner; }
  int64_t BlockSize() const { return m_BlockSize; }

  void setIsScanOtherType(bool value);
  void setIsShowThumbnail(bool value);
  void setIsScanSaveRecord(bool value);

  bool isStatInstallation() const;
  bool isStatNewInstallation() const;
  void SaveStatInstallation();
  void SaveStatNewInstallation();
  bool isStatActive() const;
  bool isStatNewActive() const;
  void SaveStatActive();
  void SaveStatNewActive();

  std::string macAddress() const;
  bool ToConfigData();
  void LoadConfiguration();

 private:
  ConfigurationSources m_Sources;
  bool m_International = false;
  bool m_isScanOtherType = true;
  bool m_isShowThumbnail = true;
  bool m_isScanSaveRecord = true;
  std::string m_MachineCode;
  std::string m_Partner = "0";
  int64_t m_BlockSize = 512;
};

// The edition switch of a "Configuration" property list: its "International" entry, when present.
std::optional<bool> InternationalFromConfigurationPlist(const std::string& path);
