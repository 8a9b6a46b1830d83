// The peak memory of one thumbnail of a 500 MB picture (a 126 megapixel BMP), of a 100 megapixel
// PNG, of pictures of over 200 MB (a BMP, a 16-bit PNG and a JPEG, whose thumbnails the service
// keeps), of a 108 megapixel progressive JPEG whose frame header lies past 320 KiB and of a 390 MB
// BMP too large to show (its header only), through the real thumbnail grid and the real service:
// how much each process grew while the tile got its answer, printed against the file's size (the
// baseline); then the same for each picture's preview, asked as the preview window asks it, and for
// the previews of a 60 megapixel BMP and a 16-bit PNG found deleted on a FAT32 volume. Last, eight
// 60 megapixel progressive JPEGs at once, against the decode budget. The application's side says
// for each picture of 95 MiB or more whether it cost at most 1.1x its file, and measures the
// preview window of a 180 MB BMP until it shows the picture fitted to it. After each, the peak of
// every reader that served it, the service's and the application's.
// First, the service's own side of pictures of 75-240 MB (ServiceSide): for each thumbnail and
// preview, asked of the service directly, how much the service grew and how many bytes it read
// (over all its threads, those that ended too), against the file's size, and against a baseline build's service when
// MIRENDALE_BENCH_BASELINE_LIBEXEC names its libexec folder.
#include "BenchScratch.h"
#include "Fat32Volume.h"
#include "LargePictures.h"
#include "LocalizedText.h"
#include "NSDiskModel.h"
#include "NSPreViewImage.h"
#include "NSFilePreviewManager.h"
#include "OneThumbnail.h"
#include "PictureDecodeBudget.h"
#include "QtPreviewImageCodec.h"
#include "ReaderProcessWatch.h"
#include "ServiceProcesses.h"
#include "SovrenDiskScanProtocol.h"

#include <QApplication>
#include <QLabel>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace {

using Picture = LargePicture;

constexpr double kMiB = 1024.0 * 1024.0;

// The readers' peaks since the last look, each as the reader left it (the watch's, set in main).
ReaderProcessWatch* watchedReaders = nullptr;
std::vector<ReaderProcessWatch::Seen> ReadersSeen() {
  return watchedReaders == nullptr ? std::vector<ReaderProcessWatch::Seen>() : watchedReaders->Take();
}
void PrintReaderPeaks(const std::vector<ReaderProcessWatch::Seen>& readers = ReadersSeen()) {
  std::string peaks;
  for (const ReaderProcessWatch::Seen& reader : readers) {
    char one[96];
    std::snprintf(one, sizeof one, "%s%.0f MiB (%s)", peaks.empty() ? "" : ", ",
                  static_cast<double>(reader.peakBytes) / kMiB,
                  reader.parent == ::getpid() ? "application" : "service");
    peaks += one;
  }
  std::printf("  reader peaks: %s\n", peaks.empty() ? "no reader" : peaks.c_str());
  std::fflush(stdout);
}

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
  PrintReaderPeaks();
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

// ---- The service's side

// What one request cost the service: its growth (peak over resident before) and its reads.
struct ServiceCost {
  bool answered = false;
  uint64_t answerBytes = 0;
  int64_t grownBytes = 0;
  int64_t readBytes = 0;
  std::vector<ReaderProcessWatch::Seen> readers;
};

// Asks one image request through `send` of the service `service` and measures it.
ServiceCost CostOfServiceRequest(pid_t service, const std::function<void(SovrenImageReply)>& send) {
  ServiceCost cost;
  if (service != 0) ResetPeakResident(service);
  const int64_t residentBefore = ProcessStatusKiB(service, "VmRSS");
  // Over the whole process: its threads that have ended and its reaped readers included (the kernel
  // adds a child's count to its parent's as it is reaped).
  const int64_t readBefore = ProcessReadBytes(service);
  (void)ReadersSeen();
  auto answer = std::make_shared<std::promise<uint64_t>>();
  std::future<uint64_t> answered = answer->get_future();
  send([answer](std::optional<std::vector<uint8_t>> image, std::optional<std::string>) {
    answer->set_value(image ? image->size() : 0);
  });
  if (answered.wait_for(std::chrono::seconds(300)) != std::future_status::ready) return cost;
  cost.answered = true;
  cost.answerBytes = answered.get();
  if (service == 0) return cost;
  cost.grownBytes = (ProcessStatusKiB(service, "VmHWM") - residentBefore) * 1024;
  // Less what its readers read: the bytes it sent them, not reads of the disk.
  cost.readBytes = ProcessReadBytes(service) - readBefore;
  cost.readers = ReadersSeen();
  for (const ReaderProcessWatch::Seen& reader : cost.readers)
    if (reader.parent == service) cost.readBytes -= reader.readBytes;
  return cost;
}

void PrintServiceCost(const char* build, const std::string& label, uint64_t fileBytes, const ServiceCost& cost) {
  const double file = static_cast<double>(fileBytes);
  std::printf(
      "service side, %s: %s (%.0f MiB): answer %.0f MiB; service +%.0f MiB = %.2fx the file, read %.0f MiB = "
      "%.2fx the file\n",
      build, label.c_str(), file / kMiB, static_cast<double>(cost.answerBytes) / kMiB,
      static_cast<double>(cost.grownBytes) / kMiB, static_cast<double>(cost.grownBytes) / file,
      static_cast<double>(cost.readBytes) / kMiB, static_cast<double>(cost.readBytes) / file);
  std::fflush(stdout);
  PrintReaderPeaks(cost.readers);
}

// The thumbnail and the preview of pictures of 75-240 MB, carved and on a FAT32 volume, asked of
// the service of `libexec` directly (the application takes no part): 0 when each was answered.
int ServiceSide(const char* build, const fs::path& libexec, const fs::path& scratch, const fs::path& disks) {
  const fs::path executable = fs::canonical(libexec / "MirendaleDiskScan");
  ::setenv("MIRENDALE_LIBEXEC_DIR", libexec.c_str(), 1);
  const ServicesEndedOnLeaving ended(executable);
  auto connection = std::make_shared<NSXPCConnection>(kSovrenDiskScanServiceName);
  SovrenDiskScanProxy proxy(connection);
  const Picture carved[] = {{"bmp 75 MB", "bmp", 5000, 5000, WriteSparseBmp24},
                            {"png 16-bit 100 MB", "png", 4096, 4096, WriteLargePng16},
                            {"jpeg 205 MP", "jpg", 16500, 12400, WriteDenseJpeg},
                            {"bmp 240 MB", "bmp", 8944, 6708, WriteSparseBmp}};
  // A request of nothing starts the service.
  if (!CostOfServiceRequest(0, [&](SovrenImageReply reply) {
         proxy.DeepScanFileThumbnai(std::string("{}"), std::string("none.txt"), std::move(reply));
       }).answered)
    return 1;
  const std::vector<pid_t> services = ServiceProcesses(executable);
  if (services.size() != 1) return 1;
  const pid_t service = services.front();
  int code = 0;
  for (const Picture& picture : carved) {
    const fs::path device = disks / "service-side.img";
    if (!picture.write(device.string(), picture.width, picture.height)) return 1;
    NSDeepScanFileModel record;
    record.FileSize = fs::file_size(device);
    record.ReadBlockSize = 1 << 20;
    record.ScanBlockSize = 512;
    record.Extname = picture.extension;
    record.VolumeName = device.filename();
    const std::string text = record.JsonData();
    for (const bool thumbnail : {true, false}) {
      const ServiceCost cost = CostOfServiceRequest(service, [&](SovrenImageReply reply) {
        if (thumbnail)
          proxy.DeepScanFileThumbnai(text, "picture." + std::string(picture.extension), std::move(reply));
        else
          proxy.DeepScanFilePreview(text, std::move(reply));
      });
      if (!cost.answered) code = 1;
      PrintServiceCost(build, std::string(picture.label) + (thumbnail ? " thumbnail" : " preview"), record.FileSize,
                       cost);
    }
    fs::remove(device);
  }
  // A 180 MB BMP found deleted on a FAT32 volume, read through its clusters.
  const fs::path file = scratch / "service-side-picture";
  const fs::path device = disks / "service-side-fat32.img";
  uint64_t at = 0;
  if (!WriteSparseBmp24(file.string(), 8944, 6708) ||
      (at = NewFat32Volume(device.string(), fs::file_size(file) / (1 << 20) + 64)) == 0 ||
      std::system(("dd if='" + file.string() + "' of='" + device.string() + "' bs=1M seek=" + std::to_string(at) +
                   " oflag=seek_bytes conv=notrunc status=none")
                      .c_str()) != 0)
    return 1;
  NSDeletedFileModel record;
  record.FileName = "PICTURE.BMP";
  record.FileSize = fs::file_size(file);
  record.StartCluster = 3;
  record.DeleteMark = true;
  record.PerRecoverSuccess = 100;
  fs::remove(file);
  const ServiceCost cost = CostOfServiceRequest(service, [&](SovrenImageReply reply) {
    proxy.DeleteScanFilePreview(record.JsonData(), device.filename().string(), std::string("/Volumes/Fixture/"),
                                std::string("msdos"), std::string("MS-DOS (FAT32)"), uint64_t{1}, std::move(reply));
  });
  if (!cost.answered) code = 1;
  PrintServiceCost(build, "bmp 180 MB on FAT32 preview", record.FileSize, cost);
  fs::remove(device);
  connection->invalidate();
  return code;
}

}  // namespace

// ---- The application's side

// A picture of 95 MiB or more may cost the application at most 1.1x its file: said for each.
void NoteApplicationBound(const char* label, uint64_t bytes, int64_t applicationGrowth) {
  if (bytes < uint64_t{95} << 20) return;
  const double ratio = static_cast<double>(applicationGrowth) / static_cast<double>(bytes);
  std::printf("  application side, %s: %.2fx the file, %s\n", label, ratio, ratio <= 1.1 ? "within 1.1x" : "PAST 1.1x");
  std::fflush(stdout);
}

// The preview window of a 180 MB BMP (60 megapixels of 24 bits) carved on a device: how much the
// application grew from asking until the window showed the picture, fitted to the window.
int PreviewWindowGrowth(const fs::path& disks) {
  const std::string device = "window.img";
  if (!WriteSparseBmp24((disks / device).string(), 8944, 6708)) return 1;
  const auto bytes = fs::file_size(disks / device);
  const NSFileDataPtr file = CarvedPictureAtStart(device, "bmp", bytes);
  diskarbitration::DADescription description;
  description[diskarbitration::kDAMediaBSDName] = device;
  ResetPeakResident(::getpid());
  const int64_t before = ProcessStatusKiB(::getpid(), "VmRSS");
  int code = 0;
  {
    NSPreViewImage window;
    window.resize(900, 700);
    window.show();
    window.ShowFilePreview(file, ServicePreviewSource(file, NSDiskModel::Create(description)));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (window.LoadingText()->text() == Tr("Loading") && std::chrono::steady_clock::now() < deadline)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const int64_t grown = (ProcessStatusKiB(::getpid(), "VmHWM") - before) * 1024;
    const QPixmap shown = window.PreViewImage()->pixmap();
    if (shown.isNull()) {
      std::fprintf(stderr, "bmp 180 MB preview window: no picture (%s)\n",
                   window.LoadingText()->text().toStdString().c_str());
      code = 1;
    } else {
      std::printf("bmp 180 MB preview window (%.0f MiB, shown at %dx%d): application +%.0f MiB = %.2fx the file\n",
                  static_cast<double>(bytes) / kMiB, shown.width(), shown.height(), static_cast<double>(grown) / kMiB,
                  static_cast<double>(grown) / static_cast<double>(bytes));
      NoteApplicationBound("bmp 180 MB preview window", bytes, grown);
    }
  }
  fs::remove(disks / device);
  return code;
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::optional<BenchScratch> made = MakeBenchScratch();
  if (!made) return 1;
  const fs::path build = made->build;
  const fs::path scratch = made->scratch;
  const fs::path disks = made->disks;
  // Each reader's peak, of the services' readers and the application's.
  std::vector<fs::path> services{fs::canonical(build / "libexec/MirendaleDiskScan")};
  const char* baseline = std::getenv("MIRENDALE_BENCH_BASELINE_LIBEXEC");
  std::error_code none;
  if (baseline != nullptr) services.push_back(fs::canonical(fs::path(baseline) / "MirendaleDiskScan", none));
  ReaderProcessWatch readers(services);
  watchedReaders = &readers;
  int code = ServiceSide("this build", build / "libexec", scratch, disks);
  if (code == 0 && baseline != nullptr) code = ServiceSide("baseline", baseline, scratch, disks);
  ::setenv("MIRENDALE_LIBEXEC_DIR", (build / "libexec").c_str(), 1);
  {
    QApplication application(argc, argv);
    InstallQtPreviewImageCodec();
    auto manager = NSPreViewFileListManager::Create();
    const std::unique_ptr<NSFileThumbPreView> shown = ShownThumbnailGrid(manager);
    NSFileThumbPreView& grid = *shown;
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
      NoteApplicationBound(picture.label, bytes, shown.applicationGrowth);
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
    if (code == 0) code = PreviewWindowGrowth(disks);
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
