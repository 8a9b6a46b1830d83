// The peak memory of one thumbnail of a 500 MB picture (a 126 megapixel BMP), of a 100 megapixel
// PNG, of pictures of over 200 MB (a BMP, a 16-bit PNG and a JPEG, whose thumbnails the service
// keeps), of a 108 megapixel progressive JPEG whose frame header lies past 320 KiB and of a 390 MB
// BMP too large to show (its header only), through the real thumbnail grid and the real service:
// how much each process grew while the tile got its answer, printed against the file's size (the
// baseline); then the same for each picture's preview, asked as the preview window asks it, and for
// the previews of a 60 megapixel BMP and a 16-bit PNG found deleted on a FAT32 volume. Last, eight
// 60 megapixel progressive JPEGs at once, against the decode budget.
#include "Fat32Volume.h"
#include "LargePictures.h"
#include "NSFilePreviewManager.h"
#include "OneThumbnail.h"
#include "PictureDecodeBudget.h"
#include "QtPreviewImageCodec.h"
#include "ServiceProcesses.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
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

const char* Outcome(const NSFileThumbPreViewCell& tile) {
  return tile.isShowingThumbnail() ? "thumbnail" : tile.isShowingTooLarge() ? "type icon, too large" : "damaged";
}

void Print(const char* label, uint64_t bytes, const char* outcome, const OneThumbnail& shown) {
  std::printf("%s (%.0f MiB, %s): service +%.0f MiB = %.2fx the file; application +%.0f MiB = %.2fx the file\n", label,
              static_cast<double>(bytes) / kMiB, outcome, static_cast<double>(shown.serviceGrowth) / kMiB,
              static_cast<double>(shown.serviceGrowth) / static_cast<double>(bytes),
              static_cast<double>(shown.applicationGrowth) / kMiB,
              static_cast<double>(shown.applicationGrowth) / static_cast<double>(bytes));
  std::fflush(stdout);
}

// The preview of `file`, asked as the preview window asks it, of the service that drew its tile:
// how much each process grew until the answer came (the application holds the answer till then).
OneThumbnail ShowPreview(const NSFileDataPtr& file, const FileRequestVolume& volume, pid_t service,
                         std::chrono::seconds limit, uint64_t& bytes) {
  OneThumbnail shown;
  ResetPeakResident(service);
  ResetPeakResident(::getpid());
  const int64_t serviceBefore = ProcessStatusKiB(service, "VmRSS");
  const int64_t applicationBefore = ProcessStatusKiB(::getpid(), "VmRSS");
  auto answer = std::make_shared<std::promise<std::optional<PreviewBytes>>>();
  std::future<std::optional<PreviewBytes>> preview = answer->get_future();
  NSFilePreviewManager::shareInstance().Preview(
      file, volume,
      [answer](std::optional<PreviewBytes> image, std::optional<std::string>) { answer->set_value(std::move(image)); },
      [answer] { answer->set_value(std::nullopt); });
  if (preview.wait_for(limit) != std::future_status::ready) return shown;
  const std::optional<PreviewBytes> image = preview.get();
  if (!image) return shown;
  bytes = image->size();
  shown.serviceGrowth = (ProcessStatusKiB(service, "VmHWM") - serviceBefore) * 1024;
  shown.applicationGrowth = (ProcessStatusKiB(::getpid(), "VmHWM") - applicationBefore) * 1024;
  return shown;
}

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
                                {"jpeg 205 MP", "jpeg", 16500, 12400, WriteDenseJpeg},
                                {"padded progressive jpeg 108 MP", "jpg", 12000, 9000, WritePaddedProgressiveJpeg},
                                {"bmp 130 MP", "bmp", 13200, 9850, WriteSparseBmp24}};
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
      Print(picture.label, bytes, Outcome(*shown.tile), shown);
      uint64_t answered = 0;
      const OneThumbnail previewed = ShowPreview(shown.tile->FileData(), VolumeOf(nullptr, 6), services.front(),
                                                 std::chrono::seconds(300), answered);
      if (answered == 0) {
        std::fprintf(stderr, "%s: no preview\n", picture.label);
        code = 1;
        break;
      }
      const std::string label = std::string(picture.label) + " preview";
      Print(label.c_str(), bytes, answered == bytes ? "the file" : "its header", previewed);
      fs::remove(disks / device);
    }
    // The previews of two such pictures found deleted on a FAT32 volume, read through its clusters.
    const Picture onVolume[] = {{"bmp 60 MP on FAT32", "BMP", 8944, 6708, WriteSparseBmp},
                                {"png 16-bit 36 MP on FAT32", "PNG", 6000, 6000, WriteLargePng16}};
    for (const Picture& picture : onVolume) {
      if (code != 0) break;
      const fs::path file = scratch / "picture";
      const std::string device = "fat32.img";
      uint64_t at = 0;
      if (!picture.write(file.string(), picture.width, picture.height) ||
          (at = NewFat32Volume((disks / device).string(), fs::file_size(file) / (1 << 20) + 64)) == 0 ||
          std::system(("dd if='" + file.string() + "' of='" + (disks / device).string() +
                       "' bs=1M seek=" + std::to_string(at) + " oflag=seek_bytes conv=notrunc status=none")
                          .c_str()) != 0) {
        code = 1;
        break;
      }
      auto record = std::make_shared<NSDeletedFileModel>();
      record->FileName = std::string("PICTURE.") + picture.extension;
      record->FileSize = fs::file_size(file);
      record->StartCluster = 3;
      record->DeleteMark = true;
      record->PerRecoverSuccess = 100;
      fs::remove(file);
      const FileRequestVolume volume{device, "/Volumes/Fixture/", "msdos", "MS-DOS (FAT32)", 1};
      uint64_t answered = 0;
      const OneThumbnail previewed =
          ShowPreview(NSFileData::CreateDelete(record), volume, services.front(), std::chrono::seconds(300), answered);
      if (answered != record->FileSize) {
        std::fprintf(stderr, "%s: no preview\n", picture.label);
        code = 1;
        break;
      }
      Print((std::string(picture.label) + " preview").c_str(), answered, "the file", previewed);
      fs::remove(disks / device);
    }
    // Eight copies of one picture, each its own device, in view at once.
    NSFileList eight;
    uint64_t eightBytes = 0;
    for (int k = 0; code == 0 && k < 8; ++k) {
      const std::string device = "progressive" + std::to_string(k) + ".img";
      if (k == 0 ? !WriteProgressiveJpeg((disks / device).string(), 9488, 6324)
                 : !fs::copy_file(disks / "progressive0.img", disks / device)) {
        code = 1;
        break;
      }
      eightBytes += fs::file_size(disks / device);
      eight.push_back(CarvedPictureAtStart(device, "jpg", fs::file_size(disks / device)));
    }
    if (code == 0) {
      const OneThumbnail shown = ShowThumbnails(grid, *manager, eight, services.front(), std::chrono::seconds(600));
      if (shown.tile == nullptr) {
        std::fprintf(stderr, "eight progressive jpegs: no answer\n");
        code = 1;
      } else {
        int thumbnails = 0;
        for (const auto& [index, tile] : grid.VisibleTiles()) thumbnails += tile->isShowingThumbnail() ? 1 : 0;
        const std::string label =
            "8 progressive jpegs of 60 MP at once, budget " + std::to_string(kPictureDecodeBudgetMiB) + " MiB";
        Print(label.c_str(), eightBytes, (std::to_string(thumbnails) + " thumbnails").c_str(), shown);
      }
    }
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return code;
}
