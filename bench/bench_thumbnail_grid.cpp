// The time the thumbnail grid takes to show a dozen ordinary photographs (12 megapixel JPEGs) and
// twelve pictures of the other formats the application shows, through the real grid and the real
// service, each picture judged and read in reader processes; against a baseline measured in the
// same run: the same grids with no reader in either program, as before there were readers (the
// service judges the header in its own process, InProcessJudgement.cpp, and the application decodes
// each picture by Qt's image readers), a round of which fails if either program started a reader.
// Each round shows both in turns, each in a fresh run of this program with a service of its own (a
// first showing starts it and fills the page cache, the second is timed); medians of the rounds
// and the ratio.
#include "BenchScratch.h"
#include "LargePictures.h"
#include "NSFileThumbPreView.h"
#include "OneThumbnail.h"
#include "PictureReaderRun.h"
#include "QtPreviewImageCodec.h"
#include "ReaderProcessWatch.h"
#include "ServiceProcesses.h"

#include <stdio.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 5;

// The baseline: the picture decoded here by Qt, scaled to the room as it is read.
PictureReaderAnswer DecodedInProcess(const PictureReaderRequest& request, const PictureByteReader& read) {
  PictureReaderAnswer answer;
  answer.end = PictureReaderEnd::answered;
  QByteArray data(static_cast<qsizetype>(request.size), Qt::Uninitialized);
  if (read(0, reinterpret_cast<uint8_t*>(data.data()), request.size) != request.size) return answer;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  const QSize room(static_cast<int>(request.width), static_cast<int>(request.height));
  if (size.isValid() && (size.width() > room.width() || size.height() > room.height()))
    reader.setScaledSize(size.scaled(room, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  const QImage picture = reader.read().convertToFormat(QImage::Format_RGBA8888);
  if (picture.isNull()) return answer;
  answer.verdict = PictureVerdict::draw;
  answer.shownWidth = static_cast<uint32_t>(picture.width());
  answer.shownHeight = static_cast<uint32_t>(picture.height());
  answer.bytes.resize(size_t{answer.shownWidth} * answer.shownHeight * 4);
  for (int y = 0; y < picture.height(); ++y)
    std::copy_n(picture.constScanLine(y), size_t{answer.shownWidth} * 4,
                &answer.bytes[size_t(y) * answer.shownWidth * 4]);
  return answer;
}

bool WriteEncoded(const fs::path& path, int width, int height, const char* format) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < width; ++x) row[x] = qRgb(x * 255 / width, y * 255 / height, (x ^ y) & 0xFF);
  }
  QImageWriter writer(QString::fromStdString(path.string()), format);
  return writer.write(picture);
}

struct Grid {
  const char* label;
  std::vector<std::pair<std::string, std::string>> devices;  // device, extension
};

// Shows the grid's pictures anew (files not seen before) and waits for every tile's answer:
// seconds, or a negative number when a tile got none. `noted`: says which tiles show no thumbnail.
double ShowAll(NSFileThumbPreView& view, NSPreViewFileListManager& manager, const Grid& grid, const fs::path& disks,
               bool noted = false) {
  NSFileList files;
  for (const auto& [device, extension] : grid.devices)
    files.push_back(CarvedPictureAtStart(device, extension, fs::file_size(disks / device)));
  const auto start = std::chrono::steady_clock::now();
  const OneThumbnail shown = ShowThumbnails(view, manager, files, 0, std::chrono::seconds(300));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (shown.tile == nullptr) return -1;
  for (const auto& [index, tile] : view.VisibleTiles()) {
    if (!noted || tile->isShowingThumbnail()) continue;
    std::printf("  %s: no thumbnail of %s (%s)\n", grid.label, tile->FileData()->FileName().value_or("").c_str(),
                tile->isShowingTooLarge()       ? "too large"
                : tile->FileData()->isDamaged() ? "damaged"
                                                : "icon");
  }
  // Emptied, so that the next round's tiles are all new.
  manager.SetPreViewFileList({});
  view.RefreshData();
  return seconds;
}

// The two grids, their pictures lying each at the start of a device of the folder of disks.
struct Grids {
  Grid photographs{"a dozen 12 megapixel photographs", {}};
  Grid formats{"twelve pictures of the other formats", {}};
};

struct OtherPicture {
  const char* format;
  const char* extension;
  int width, height;
};
constexpr OtherPicture kOthers[] = {
    {"PNG", "png", 2000, 1500}, {"BMP", "bmp", 2000, 1500}, {"TIFF", "tif", 2000, 1500}, {"WEBP", "webp", 2000, 1500},
    {"PPM", "ppm", 2000, 1500}, {"ICO", "ico", 256, 256},   {"PNG", "png", 640, 480},    {"BMP", "bmp", 640, 480},
    {"TIFF", "tiff", 640, 480}, {"WEBP", "webp", 640, 480}, {"PPM", "ppm", 640, 480},    {"JPEG", "jpg", 640, 480}};

Grids TheGrids() {
  Grids grids;
  for (int k = 0; k < 12; ++k) grids.photographs.devices.emplace_back("photo" + std::to_string(k) + ".img", "jpg");
  for (size_t k = 0; k < std::size(kOthers); ++k)
    grids.formats.devices.emplace_back("other" + std::to_string(k) + ".img", kOthers[k].extension);
  return grids;
}

bool WritePictures(const fs::path& disks) {
  for (int k = 0; k < 12; ++k) {
    const std::string device = (disks / ("photo" + std::to_string(k) + ".img")).string();
    if (!(k % 2 == 0 ? WriteDenseJpeg(device, 4000, 3000) : WriteLargeJpeg(device, 4000, 3000))) return false;
  }
  for (size_t k = 0; k < std::size(kOthers); ++k) {
    if (!WriteEncoded(disks / ("other" + std::to_string(k) + ".img"), kOthers[k].width, kOthers[k].height,
                      kOthers[k].format))
      return false;
  }
  return true;
}

// One round of one kind, in this run: the grids shown once to start the service and fill the
// cache, then timed; prints the two times. `disks`: the folder of disks the first run made.
int ShowRound(int argc, char** argv, bool inProcess, const fs::path& disks, bool noted) {
  const std::optional<BenchScratch> made = MakeBenchScratch();
  if (!made) return 1;
  ::setenv("MIRENDALE_DEVICE_DIR", disks.c_str(), 1);
  const fs::path libexec = inProcess ? made->build / "bench/in-process/libexec" : made->build / "libexec";
  ::setenv("MIRENDALE_LIBEXEC_DIR", libexec.c_str(), 1);
  std::error_code error;
  const fs::path service = fs::canonical(libexec / "MirendaleDiskScan", error);
  int code = error ? 1 : 0;
  if (code == 0) {
    // Its service ends with this run, after the application.
    const ServicesEndedOnLeaving ended(service);
    QApplication application(argc, argv);
    InstallQtPreviewImageCodec();
    // As the application runs: readers started ahead of their tiles.
    if (inProcess)
      CurrentPictureReaderRun() = PictureReaderRun(DecodedInProcess);
    else
      KeepPictureReadersReady();
    // The readers either program starts: none in the baseline.
    ReaderProcessWatch readers({service});
    auto manager = NSPreViewFileListManager::Create();
    const std::unique_ptr<NSFileThumbPreView> shown = ShownThumbnailGrid(manager);
    const Grids grids = TheGrids();
    double times[2] = {};
    for (int pass = 0; code == 0 && pass < 2; ++pass) {
      int k = 0;
      for (const Grid* grid : {&grids.photographs, &grids.formats}) {
        times[k] = ShowAll(*shown, *manager, *grid, disks, noted && pass == 0);
        if (times[k++] < 0) {
          std::fprintf(stderr, "%s: a tile got no answer\n", grid->label);
          code = 1;
        }
      }
    }
    const size_t started = readers.Take(true).size();
    if (inProcess && started > 0) {
      std::fprintf(stderr, "the baseline started %zu readers\n", started);
      code = 1;
    }
    if (!inProcess && noted) std::printf("%zu readers started\n", started);
    if (code == 0) std::printf("%.6f %.6f\n", times[0], times[1]);
  }
  fs::remove_all(made->scratch, error);
  return code;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A round's run: --round readers|in-process <disks> [noted]
  if (argc >= 4 && std::string(argv[1]) == "--round")
    return ShowRound(1, argv, std::string(argv[2]) == "in-process", argv[3], argc >= 5);
  const std::optional<BenchScratch> made = MakeBenchScratch();
  if (!made) return 1;
  int code = 0;
  {
    // Qt's image writers make the pictures.
    QApplication application(argc, argv);
    if (!WritePictures(made->disks)) code = 1;
  }
  const Grids grids = TheGrids();
  std::vector<double> times[2][2];  // [in process][grid]
  for (int round = 0; code == 0 && round < kRounds; ++round) {
    for (const bool inProcess : {round % 2 == 0, round % 2 != 0}) {
      const std::string command = "'" + fs::canonical("/proc/self/exe").string() + "' --round " +
                                  (inProcess ? "in-process" : "readers") + " '" + made->disks.string() + "'" +
                                  (round < 2 ? " noted" : "");
      FILE* run = ::popen(command.c_str(), "r");
      const char* arm = inProcess ? "baseline" : "readers";
      double photographs = -1, formats = -1;
      char line[256];
      while (run != nullptr && std::fgets(line, sizeof line, run) != nullptr) {
        if (std::sscanf(line, "%lf %lf", &photographs, &formats) != 2) std::printf("%s:%s", arm, line);
      }
      if (run == nullptr || ::pclose(run) != 0 || photographs < 0 || formats < 0) {
        std::fprintf(stderr, "a round of %s did not end well\n", inProcess ? "the baseline" : "the readers");
        code = 1;
        break;
      }
      times[inProcess][0].push_back(photographs);
      times[inProcess][1].push_back(formats);
    }
  }
  if (code == 0) {
    int k = 0;
    for (const Grid* grid : {&grids.photographs, &grids.formats}) {
      const double reader = Median(times[0][k]), baseline = Median(times[1][k]);
      std::printf("%s: %.3f s in readers, %.3f s with no reader (baseline): %.2fx (at most 1.15x: %s)\n", grid->label,
                  reader, baseline, reader / baseline, reader / baseline <= 1.15 ? "yes" : "no");
      ++k;
    }
  }
  std::error_code ignored;
  fs::remove_all(made->scratch, ignored);
  return code;
}
