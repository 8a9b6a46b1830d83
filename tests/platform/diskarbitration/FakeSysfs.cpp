/*
 * Builds a throwaway folder tree shaped like the part of sysfs that describes block devices.
 * AddDisk and AddPartition fill a device's folder through Write, then link to it by name and by
 * number. m_Disks keeps each whole disk's folder, so a disk must be added before its partitions.
 */
#include "FakeSysfs.h"

#include <stdlib.h>

#include <fstream>

namespace fs = std::filesystem;

FakeSysfs::FakeSysfs() {
  std::string pattern = (fs::temp_directory_path() / "mirendale-fakesys-XXXXXX").string();
  if (char* made = ::mkdtemp(pattern.data())) m_Root = made;
  fs::create_directories(m_Root / "class" / "block");
  fs::create_directories(m_Root / "dev" / "block");
}

FakeSysfs::~FakeSysfs() {
  // With an error_code, a failed removal is not thrown out of the destructor.
  std::error_code error;
  fs::remove_all(m_Root, error);
}

void FakeSysfs::Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text << "\n";
}

void FakeSysfs::Link(const std::string& name, const fs::path& dir) {
  fs::create_directory_symlink(dir, m_Root / "class" / "block" / name);
}

void FakeSysfs::AddDisk(const std::string& parentPath, const std::string& name, const std::string& deviceNumber,
                        uint64_t sectors, const std::map<std::string, std::string>& attributes) {
  fs::path dir = m_Root / "devices" / parentPath / name;
  Write(dir / "size", std::to_string(sectors));
  Write(dir / "dev", deviceNumber);
  // Written after size and dev, so an attribute of the same name replaces them.
  for (const auto& [file, text] : attributes) Write(dir / file, text);
  Link(name, dir);
  fs::create_directory_symlink(dir, m_Root / "dev" / "block" / deviceNumber);
  m_Disks[name] = dir;
}

void FakeSysfs::AddPartition(const std::string& disk, const std::string& name, const std::string& deviceNumber,
                             uint64_t sectors, const std::map<std::string, std::string>& attributes) {
  // at() throws std::out_of_range when AddDisk has not recorded the disk.
  fs::path dir = m_Disks.at(disk) / name;
  Write(dir / "size", std::to_string(sectors));
  Write(dir / "dev", deviceNumber);
  Write(dir / "partition", "1");
  for (const auto& [file, text] : attributes) Write(dir / file, text);
  Link(name, dir);
  fs::create_directory_symlink(dir, m_Root / "dev" / "block" / deviceNumber);
}
