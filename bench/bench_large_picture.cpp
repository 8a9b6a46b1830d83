// The peak memory of one thumbnail of a 500 MB picture (a 126 megapixel BMP), of a 100 megapixel
// PNG and of pictures of over 200 MB (a BMP, a 16-bit PNG and a JPEG, whose thumbnails the service
// keeps), through the real thumbnail grid and the real service: how much each process grew while
// the tile got its answer, printed against the file's size (the baseline).
#include "LargePictures.h"
#include "OneThumbnail.h"
#include "QtPreviewImageCodec.h"
#include "ServiceProcesses.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

struct Picture {
  const char* label;
  const char* extension;
  uint32_t width, height;
  bool (*write)(const std::string& path, uint32_t width, uint32_t height);
};

constexpr double kMiB = 1024.0 * 1024.0;

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
  char pattern[] = "/tmp/mirendale-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const fs::path scratch = pattern;
  const fs::path disks = scratch / "disks";
  fs::create_directory(disks);
  ::setenv("MIRENDALE_RUNTIME_DIR", scratch.c_str(), 1);
  ::setenv("MIRENDALE_DEVICE_DIR", disks.c_str(), 1);
  ::setenv("MIRENDALE_LIBEXEC_DIR", (build / "libexec").c_str(), 1);
  ::setenv("MIRENDALE_RESOURCE_DIR", (build / "share/mirendale").c_str(), 1);
  int code = 0;
  {
    QApplication application(argc, argv);
    InstallQtPreviewImageCodec();
    auto manager = NSPreViewFileListManager::Create();
    NSFileThumbPreView grid(manager);
    grid.handlerShowThumbnail = [] { return true; };
    grid.resize(5 * 125 + 20, 4 * 125 + 25);
    grid.show();
    QApplication::processEvents();
    // A small picture first starts the service.
    WriteLargePng((disks / "small.img").string(), 64, 48);
    ShowOneThumbnail(grid, *manager, CarvedPictureAtStart("small.img", "png", fs::file_size(disks / "small.img")), 0,
                     std::chrono::seconds(60));
    const std::vector<pid_t> services = ServiceProcesses(fs::canonical(build / "libexec/MirendaleDiskScan"));
    if (services.size() != 1) {
      std::fprintf(stderr, "the service did not start\n");
      code = 1;
    }
    const Picture pictures[] = {{"bmp 126 MP", "bmp", 12960, 9720, WriteSparseBmp},
                                {"png 100 MP", "png", 10000, 10000, WriteLargePng},
                                {"bmp 60 MP", "bmp", 8944, 6708, WriteSparseBmp},
                                {"png 16-bit 36 MP", "png", 6000, 6000, WriteLargePng16},
                                {"jpeg 205 MP", "jpeg", 16500, 12400, WriteDenseJpeg}};
    for (size_t i = 0; code == 0 && i < std::size(pictures); ++i) {
      const Picture& picture = pictures[i];
      const std::string device = "picture" + std::to_string(i) + ".img";
      if (!picture.write((disks / device).string(), picture.width, picture.height)) {
        code = 1;
        break;
      }
      const auto bytes = fs::file_size(disks / device);
      const OneThumbnail shown =
          ShowOneThumbnail(grid, *manager, CarvedPictureAtStart(device, picture.extension, bytes), services.front(),
                           std::chrono::seconds(300));
      if (shown.tile == nullptr) {
        std::fprintf(stderr, "%s: no answer\n", picture.label);
        code = 1;
        break;
      }
      const char* outcome = shown.tile->isShowingThumbnail()  ? "thumbnail"
                            : shown.tile->isShowingTooLarge() ? "type icon, too large"
                                                              : "damaged";
      std::printf("%s (%.0f MiB, %s): service +%.0f MiB = %.2fx the file; application +%.0f MiB = %.2fx the file\n",
                  picture.label, bytes / kMiB, outcome, shown.serviceGrowth / kMiB,
                  static_cast<double>(shown.serviceGrowth) / static_cast<double>(bytes), shown.applicationGrowth / kMiB,
                  static_cast<double>(shown.applicationGrowth) / static_cast<double>(bytes));
      std::fflush(stdout);
      fs::remove(disks / device);
    }
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return code;
}
