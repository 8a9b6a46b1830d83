#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "RunInChild.h"
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Points every per-user folder of the process at a temporary folder.
inline void UsePrivateFolders(ScopedEnvironment& environment, const TemporaryFolder& folder) {
  environment.set("XDG_CACHE_HOME", folder.file("cache"));
  environment.set("XDG_CONFIG_HOME", folder.file("config"));
  environment.set("XDG_STATE_HOME", folder.file("state"));
  environment.set("XDG_RUNTIME_DIR", folder.file("runtime"));
  environment.set("MIRENDALE_LOG_DIR", folder.file("logs"));
}
