#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it by the
// process that made it (a forked child that ends through exit leaves its parent's folder alone).
class TemporaryFolder {
 public:
  TemporaryFolder() : TemporaryFolder(std::filesystem::temp_directory_path().string()) {}
  // Under that folder (/dev/shm for one in memory).
  explicit TemporaryFolder(const std::string& under) {
    std::string pattern = under + "/mirendale-test-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) m_Path = pattern;
  }
  ~TemporaryFolder() {
    if (m_Path.empty() || getpid() != m_Maker) return;
    // A thread still at work in it (a connection being made as the program ends) may add an entry
    // while it goes: then the removal is tried again.
    std::error_code failure;
    for (int attempt = 0; attempt < 5; ++attempt) {
      std::filesystem::remove_all(m_Path, failure);
      if (!failure) break;
    }
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::string& path() const { return m_Path; }
  std::string file(const std::string& name) const { return m_Path + "/" + name; }

 private:
  std::string m_Path;
  pid_t m_Maker = getpid();
};

// The whole content of a file; empty when it cannot be read.
inline std::string FileContents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}
