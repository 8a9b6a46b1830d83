#include <gtest/gtest.h>

#include "RawDevice.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

namespace {

TEST(ResolveDevicePath, UsesTheDeviceFolderAndRefusesPathNames) {
  ::unsetenv("MIRENDALE_DEVICE_DIR");
  EXPECT_EQ(ResolveDevicePath("sda1"), std::optional<std::string>("/dev/sda1"));
  ::setenv("MIRENDALE_DEVICE_DIR", "/tmp/images", 1);
  EXPECT_EQ(ResolveDevicePath("disk.img"), std::optional<std::string>("/tmp/images/disk.img"));
  for (const char* bad : {"", ".", "..", "../etc/passwd", "a/b", "/dev/sda"}) {
    EXPECT_FALSE(ResolveDevicePath(bad).has_value()) << bad;
  }
  EXPECT_FALSE(ResolveDevicePath(std::string_view("sd\0a", 4)).has_value());
  ::unsetenv("MIRENDALE_DEVICE_DIR");
}

TEST(RawDevice, RegularFileIsADeviceOf512ByteSectors) {
  const auto path = std::filesystem::temp_directory_path() / ("raw_device_" + std::to_string(::getpid()));
  std::vector<char> bytes(3000, 'z');
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const int fd = OpenDeviceReadOnly(path);
  ASSERT_GE(fd, 0);
  const auto geometry = QueryDeviceGeometry(fd);
  ASSERT_TRUE(geometry.has_value());
  EXPECT_EQ(geometry->size, 3000);
  EXPECT_EQ(geometry->sectorSize, 512u);
  uint8_t buffer[100];
  EXPECT_EQ(ReadFullAt(fd, buffer, sizeof buffer, 2950), 50);
  EXPECT_EQ(ReadFullAt(fd, buffer, sizeof buffer, 5000), 0);
  ::close(fd);
  std::filesystem::remove(path);
  EXPECT_EQ(OpenDeviceReadOnly(std::filesystem::temp_directory_path()), -1);  // a folder is no device
  EXPECT_EQ(OpenDeviceReadOnly(path), -1);
}

}  // namespace
