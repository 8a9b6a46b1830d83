/*
 * Checks how device names and paths are resolved and opened, with ordinary files in a temporary
 * folder serving as disk images. MIRENDALE_DEVICE_DIR names the folder in which images are
 * accepted, so the tests set or clear it before resolving or opening. Opened files are then asked
 * for their geometry and read at offsets around their end.
 */
#include <gtest/gtest.h>

#include "RawDevice.h"
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Without the variable a name lands in /dev, with it in the folder given. Names that are empty, a
// dot entry or contain a slash are refused, so a name cannot lead out of that folder.
TEST(ResolveDevicePath, UsesTheDeviceFolderAndRefusesPathNames) {
  ::unsetenv("MIRENDALE_DEVICE_DIR");
  EXPECT_EQ(ResolveDevicePath("sda1"), std::optional<std::string>("/dev/sda1"));
  ::setenv("MIRENDALE_DEVICE_DIR", "/tmp/images", 1);
  EXPECT_EQ(ResolveDevicePath("disk.img"), std::optional<std::string>("/tmp/images/disk.img"));
  for (const char* bad : {"", ".", "..", "../etc/passwd", "a/b", "/dev/sda"}) {
    EXPECT_FALSE(ResolveDevicePath(bad).has_value()) << bad;
  }
  // The explicit length keeps the NUL inside the name; taken as a C string it would end there and
  // pass as "sd".
  EXPECT_FALSE(ResolveDevicePath(std::string_view("sd\0a", 4)).has_value());
  ::unsetenv("MIRENDALE_DEVICE_DIR");
}

// A private temporary folder, pointed at as the device folder while the object lives.
class ImageFolder {
 public:
  ImageFolder() { environment_.set("MIRENDALE_DEVICE_DIR", folder_.path()); }
  std::string operator/(const std::string& name) const { return folder_.file(name); }

 private:
  // Members are destroyed in reverse order, so environment_ goes before the folder its variable
  // points at.
  TemporaryFolder folder_;
  ScopedEnvironment environment_;
};

// The stream is a temporary, so the file is complete and closed when this returns.
void WriteFile(const std::string& path, size_t bytes) {
  std::vector<char> data(bytes, 'z');
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

TEST(RawDevice, RegularFileIsADeviceOf512ByteSectors) {
  ImageFolder images;
  const std::string path = images / "disk.img";
  WriteFile(path, 3000);
  const int fd = OpenDeviceByPath(path);
  ASSERT_GE(fd, 0);
  const auto geometry = QueryDeviceGeometry(fd);
  ASSERT_TRUE(geometry.has_value());
  // The size is exact, not rounded to sectors: 3000 is 5 sectors of 512 and 440 bytes more.
  EXPECT_EQ(geometry->size, 3000);
  EXPECT_EQ(geometry->sectorSize, 512u);
  uint8_t buffer[100];
  // Only 3000 - 2950 = 50 bytes are left, so the count is short; starting past the end gives 0,
  // not an error.
  EXPECT_EQ(ReadFullAt(fd, buffer, sizeof buffer, 2950), 50);
  EXPECT_EQ(ReadFullAt(fd, buffer, sizeof buffer, 5000), 0);
  ::close(fd);
  std::filesystem::remove(path);
  EXPECT_EQ(OpenDeviceByPath(path), -1);
}

// A path is opened by the rule of a bare name: only a block device, or an image directly in the
// device folder; the last component is never followed as a link.
TEST(RawDevice, APathOpensOnlyWhatANameWould) {
  ImageFolder images;
  WriteFile(images / "disk.img", 4096);
  ::mkdir((images / "sub").c_str(), 0700);
  WriteFile(images / "sub/inner.img", 4096);
  ASSERT_EQ(::symlink((images / "disk.img").c_str(), (images / "link.img").c_str()), 0);
  // A writable array, because mkdtemp puts the chosen name in place of the X characters.
  char outsidePattern[] = "/tmp/mirendale-raw-outside-XXXXXX";
  const std::string outside = ::mkdtemp(outsidePattern);
  WriteFile(outside + "/other.img", 4096);
  // The folder part of a path is judged by where it leads, so going through "sub/.." still counts
  // as the device folder, while a file one level below it does not.
  const struct {
    const char* what;
    std::string path;
    bool opens;
  } cases[] = {
      {"an image in the device folder", images / "disk.img", true},
      {"the same image through a folder named otherwise", images / "sub/../disk.img", true},
      {"a link to that image", images / "link.img", false},
      {"an image below the device folder", images / "sub/inner.img", false},
      {"an image outside the device folder", outside + "/other.img", false},
      {"a character device", "/dev/null", false},
      {"a link to the standard output", "/dev/stdout", false},
      {"a folder", images / "sub", false},
      {"a relative path", "sub/inner.img", false},
      {"a path ending in a slash", images / "disk.img/", false},
  };
  for (const auto& c : cases) {
    const int fd = OpenDeviceByPath(c.path);
    EXPECT_EQ(fd >= 0, c.opens) << c.what;
    if (fd >= 0) ::close(fd);
  }
  ::unsetenv("MIRENDALE_DEVICE_DIR");
  // The same image opened in the first case above; once the variable is cleared, only block
  // devices are left to open.
  EXPECT_EQ(OpenDeviceByPath(images / "disk.img"), -1) << "no device folder of images";
  std::filesystem::remove_all(outside);
}

// What is not a block device or an image is not even opened: opening some devices does
// something (a watchdog starts counting). A pipe in the device folder shows an open.
TEST(RawDevice, APathOfAnotherKindIsNotOpened) {
  ImageFolder images;
  const std::string pipe = images / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Non-blocking, so that the read at the end returns at once when there is no event instead of
  // waiting for one.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The watch has to be in place before the two attempts, as inotify reports only what happens
  // after it is added.
  ASSERT_GE(::inotify_add_watch(watch, pipe.c_str(), IN_OPEN), 0);
  EXPECT_EQ(OpenDeviceByPath(pipe), -1);
  EXPECT_EQ(OpenDeviceByName("pipe"), -1);
  // The kernel fills this with inotify_event records, hence the alignment.
  alignas(inotify_event) char events[4096];
  // With no event queued the read fails; a positive count would mean that one of the two calls had
  // opened the pipe.
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "the pipe was opened";
  ::close(watch);
}

}  // namespace
