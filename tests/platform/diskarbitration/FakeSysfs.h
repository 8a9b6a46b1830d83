#pragma once

#include <filesystem>
#include <map>
#include <string>

// A sysfs tree in a temporary folder: devices/<path>/<name> with attributes, class/block links.
class FakeSysfs {
 public:
  FakeSysfs();
  ~FakeSysfs();
  FakeSysfs(const FakeSysfs&) = delete;
  FakeSysfs& operator=(const FakeSysfs&) = delete;

  std::string root() const { return m_Root.string(); }

  // A whole disk at devices/<parentPath>/<name>; attributes are relative file names.
  void AddDisk(const std::string& parentPath, const std::string& name, const std::string& deviceNumber,
               uint64_t sectors, const std::map<std::string, std::string>& attributes = {});
  void AddPartition(const std::string& disk, const std::string& name, const std::string& deviceNumber,
                    uint64_t sectors, const std::map<std::string, std::string>& attributes = {});

 private:
  void Write(const std::filesystem::path& file, const std::string& text);
  void Link(const std::string& name, const std::filesystem::path& dir);

  std::filesystem::path m_Root;
  std::map<std::string, std::filesystem::path> m_Disks;
};
