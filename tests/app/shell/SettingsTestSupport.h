#pragma once

#include <string>

#include "TemporaryFolder.h"
#include "Configuration.h"

// The fixed machine address the settings tests run with.
inline constexpr char kTestMacAddress[] = "0:28:66:170:187:204";

// Settings that read and keep everything inside the test's folder.
inline ConfigurationSources TestConfigurationSources(foundation::NSUserDefaults& defaults, const TemporaryFolder& folder) {
  ConfigurationSources sources;
  sources.defaults = &defaults;
  sources.configurationPlist = folder.file("Configuration.plist");
  sources.cacheFolder = folder.file("cache");
  sources.macAddress = [] { return std::string(kTestMacAddress); };
  return sources;
}
