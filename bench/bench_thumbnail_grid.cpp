// The time the thumbnail grid takes to show a dozen ordinary photographs (12 megapixel JPEGs) and
// twelve pictures of the other formats the application shows, through the real grid and the real
// service, each picture read in a reader process of its own; against a baseline measured in the
// same run: the same grids with each picture decoded in this process by Qt's image readers, as the
// application decoded them before it had readers. Rounds of both in turns; medians and the ratio.
#include "BenchScratch.h"
#include "LargePictures.h"
#include "NSFileThumbPreView.h"
#include "OneThumbnail.h"
#include "PictureReaderRun.h"
#include "QtPreviewImageCodec.h"
#include "ServiceProcesses.h"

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

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::optional<BenchScratch> made = MakeBenchScratch();
  if (!made) return 1;
  const fs::path build = made->build;
  const fs::path scratch = made->scratch;
  const fs::path disks = made->disks;
  int code = 0;
  {
    QApplication application(argc, argv);
    InstallQtPreviewImageCodec();
    auto manager = NSPreViewFileListManager::Create();
    const std::unique_ptr<NSFileThumbPreView> shown = ShownThumbnailGrid(manager);
    NSFileThumbPreView& view = *shown;
    Grid photographs{"a dozen 12 megapixel photographs", {}};
    Grid formats{"twelve pictures of the other formats", {}};
    for (int k = 0; code == 0 && k < 12; ++k) {
      const std::string device = "photo" + std::to_string(k) + ".img";
      const bool written = k % 2 == 0 ? WriteDenseJpeg((disks / device).string(), 4000, 3000)
                                      : WriteLargeJpeg((disks / device).string(), 4000, 3000);
      if (!written) code = 1;
      photographs.devices.emplace_back(device, "jpg");
    }
    const struct {
      const char* format;
      const char* extension;
      int width, height;
    } others[] = {{"PNG", "png", 2000, 1500},   {"BMP", "bmp", 2000, 1500}, {"TIFF", "tif", 2000, 1500},
                  {"WEBP", "webp", 2000, 1500}, {"PPM", "ppm", 2000, 1500}, {"ICO", "ico", 256, 256},
                  {"PNG", "png", 640, 480},     {"BMP", "bmp", 640, 480},   {"TIFF", "tiff", 640, 480},
                  {"WEBP", "webp", 640, 480},   {"PPM", "ppm", 640, 480},   {"JPEG", "jpg", 640, 480}};
    for (size_t k = 0; code == 0 && k < std::size(others); ++k) {
      const std::string device = "other" + std::to_string(k) + ".img";
      if (!WriteEncoded(disks / device, others[k].width, others[k].height, others[k].format)) code = 1;
      formats.devices.emplace_back(device, others[k].extension);
    }
    // A first showing starts the service and fills the page cache.
    if (code == 0 &&
        (ShowAll(view, *manager, photographs, disks, true) < 0 || ShowAll(view, *manager, formats, disks, true) < 0)) {
      std::fprintf(stderr, "the grid got no answer for some picture\n");
      code = 1;
    }
    const PictureReaderRun readers = CurrentPictureReaderRun();
    for (const Grid* grid : {&photographs, &formats}) {
      if (code != 0) break;
      std::vector<double> inReaders, inProcess;
      for (int round = 0; code == 0 && round < kRounds; ++round) {
        for (const bool baseline : {round % 2 == 0, round % 2 != 0}) {
          CurrentPictureReaderRun() = baseline ? PictureReaderRun(DecodedInProcess) : readers;
          const double seconds = ShowAll(view, *manager, *grid, disks);
          if (seconds < 0) {
            std::fprintf(stderr, "%s: a tile got no answer\n", grid->label);
            code = 1;
            break;
          }
          (baseline ? inProcess : inReaders).push_back(seconds);
        }
      }
      CurrentPictureReaderRun() = readers;
      if (code != 0) break;
      const double reader = Median(inReaders), baseline = Median(inProcess);
      std::printf("%s: %.3f s in readers, %.3f s decoded in the application (baseline): %.2fx\n", grid->label, reader,
                  baseline, reader / baseline);
      std::fflush(stdout);
    }
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return code;
}
