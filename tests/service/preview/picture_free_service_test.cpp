// The service, which runs as root and reads every found picture, holds no picture library: its
// executable needs none, and a running service that has just answered a picture's preview has
// none mapped. The pictures are read in reader processes of their own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BuiltService.h"
#include "CarvingTestSupport.h"
#include "NSDeepScanFileModel.h"
#include "ProcText.h"
#include "ServiceProcesses.h"
#include "SovrenDiskScanProtocol.h"
#include "XPCTestSupport.h"

namespace fs = std::filesystem;

namespace {

const char* const kPictureLibraries[] = {"libjpeg", "libpng", "libgif", "libtiff", "libwebp", "libQt6Gui"};

// The picture library a file name (a NEEDED entry, a mapped path's last part) names; empty if none.
std::string PictureLibraryOf(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  for (const char* library : kPictureLibraries)
    if (name.rfind(library, 0) == 0) return library;
  return {};
}

fs::path ServiceExecutable() { return fs::canonical(std::string(MIRENDALE_BUILD_DIR) + "/libexec/MirendaleDiskScan"); }

// The NEEDED entries of an executable's dynamic section, as readelf lists them.
std::vector<std::string> NeededLibraries(const fs::path& executable) {
  std::vector<std::string> needed;
  FILE* listing = ::popen(("LC_ALL=C readelf -d '" + executable.string() + "' 2>/dev/null").c_str(), "r");
  if (listing == nullptr) return needed;
  char line[1024];
  while (std::fgets(line, sizeof line, listing) != nullptr) {
    const std::string text = line;
    const size_t open = text.find("(NEEDED)") == std::string::npos ? std::string::npos : text.find('[');
    const size_t close = text.find(']', open);
    if (open != std::string::npos && close != std::string::npos)
      needed.push_back(text.substr(open + 1, close - open - 1));
  }
  ::pclose(listing);
  return needed;
}

TEST(PictureFreeService, TheServiceExecutableNeedsNoPictureLibrary) {
  const std::vector<std::string> needed = NeededLibraries(ServiceExecutable());
  // Its C library at least: an empty list would be a listing that failed.
  ASSERT_TRUE(std::any_of(needed.begin(), needed.end(), [](const std::string& n) {
    return n.rfind("libc.so", 0) == 0;
  })) << "readelf listed nothing";
  for (const std::string& library : needed) EXPECT_EQ(PictureLibraryOf(library), "") << library;
}

TEST(PictureFreeService, ARunningServiceThatAnsweredAPictureMapsNoPictureLibrary) {
  const TemporaryRuntime runtime;
  const std::string devices = runtime.path() + "/devices";
  fs::create_directories(devices);
  const std::vector<uint8_t> png = ReadSample("sample.png");
  {
    const int fd = ::open((devices + "/disk.img").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, png.data(), png.size(), 0), static_cast<ssize_t>(png.size()));
    ::close(fd);
  }
  const BuiltServiceInUse built(devices, ServiceExecutable().parent_path());
  const ServicesEndedOnLeaving ended(ServiceExecutable());
  auto connection = std::make_shared<NSXPCConnection>(kSovrenDiskScanServiceName);
  SovrenDiskScanProxy proxy(connection);

  NSDeepScanFileModel record;
  record.FileSize = png.size();
  record.ReadBlockSize = 1024 * 1024;
  record.ScanBlockSize = 512;
  record.Extname = "png";
  record.VolumeName = "disk.img";
  auto answer = std::make_shared<std::promise<std::optional<std::vector<uint8_t>>>>();
  std::future<std::optional<std::vector<uint8_t>>> preview = answer->get_future();
  proxy.DeepScanFilePreview(record.JsonData(),
                            [answer](std::optional<std::vector<uint8_t>> image, std::optional<std::string>) {
                              answer->set_value(std::move(image));
                            });
  ASSERT_EQ(preview.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "no answer";
  const std::optional<std::vector<uint8_t>> image = preview.get();
  // Judged and drawn by a reader: the picture is sent whole.
  ASSERT_TRUE(image);
  EXPECT_EQ(*image, png);

  const std::vector<pid_t> services = ServiceProcessesOf(ServiceExecutable(), runtime.path());
  ASSERT_EQ(services.size(), 1u);
  const std::string maps = ProcText("/proc/" + std::to_string(services.front()) + "/maps");
  ASSERT_NE(maps.find("MirendaleDiskScan"), std::string::npos) << "the service's maps were not read";
  std::istringstream lines(maps);
  for (std::string line; std::getline(lines, line);) {
    const size_t path = line.find('/');
    if (path != std::string::npos) {
      EXPECT_EQ(PictureLibraryOf(line.substr(path)), "") << line;
    }
  }
  connection->invalidate();
}

}  // namespace
