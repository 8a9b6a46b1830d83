// The time the thumbnail grid takes to show a dozen ordinary photographs (12 megapixel JPEGs),
// twelve pictures of the other formats the application shows and seven large pictures (files of
// 75-504 MB, one too large to show), through the real grid and the real service, each picture
// judged and read in reader processes; against a baseline measured in the same run: the same grids
// with no reader in either program, as before there were readers (the service judges the header
// and makes a large picture's kept thumbnail in its own process, InProcessJudgement.cpp; the
// application judges the header and decodes each picture by Qt's image readers or in rows,
// InProcessDecode.cpp), a round of which fails if either program started a reader. Each round
// shows both in turns, each in a fresh run of this program with a service of its own (a first
// showing, of the same files under other names, starts it and fills the page cache; the second is
// timed, its pictures new to both programs); medians of the rounds and the ratio, and which tiles
// each arm did not draw.
#include "BenchScratch.h"
#include "InProcessDecode.h"
#include "LargePictures.h"
#include "NSFileThumbPreView.h"
#include "OneThumbnail.h"
#include "PictureReaderRun.h"
#include "QtPreviewImageCodec.h"
#include "ReaderProcessWatch.h"
#include "ServiceProcesses.h"

#include <stdio.h>

#include <QApplication>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Nine rounds: the order in which the grid's tiles reach the service moves a round of the large
// pictures by seconds in either arm (whichever large picture is answered last sets its end), and
// the medians of five rounds of one build moved by up to a quarter between runs.
constexpr int kRounds = 9;

bool WriteEncoded(const fs::path& path, int width, int height, const char* format) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < width; ++x) row[x] = qRgb(x * 255 / width, y * 255 / height, (x ^ y) & 0xFF);
  }
  QImageWriter writer(QString::fromStdString(path.string()), format);
  return writer.write(picture);
}

// A tile's picture: the device of the folder of disks it lies at the start of, and its file name.
struct Tile {
  std::string device;
  std::string extension;
  std::string name;
};

struct Grid {
  const char* label;
  // The most its time in readers may be, as a multiple of the baseline's.
  double most;
  std::vector<Tile> tiles;
};

// The first showing's name of a device: the same file (a hard link), another record, so that the
// service keeps no thumbnail of it for the timed showing.
std::string WarmName(const std::string& device) { return "warm-" + device; }

struct Shown {
  double seconds = -1;  // negative when a tile got no answer
  std::vector<std::string> undrawn;
};

// Shows the grid's pictures anew (files not seen before) and waits for every tile's answer; says
// which tiles show no thumbnail.
Shown ShowAll(NSFileThumbPreView& view, NSPreViewFileListManager& manager, const Grid& grid, const fs::path& disks,
              bool warm) {
  NSFileList files;
  for (const Tile& tile : grid.tiles) {
    const std::string device = warm ? WarmName(tile.device) : tile.device;
    files.push_back(CarvedPictureAtStart(device, tile.extension, fs::file_size(disks / device)));
    files.back()->setFileName(tile.name);
  }
  Shown shown;
  const auto start = std::chrono::steady_clock::now();
  const OneThumbnail answered = ShowThumbnails(view, manager, files, 0, std::chrono::seconds(300));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (answered.tile == nullptr) return shown;
  shown.seconds = seconds;
  for (const auto& [index, tile] : view.VisibleTiles()) {
    if (tile->isShowingThumbnail()) continue;
    shown.undrawn.push_back(tile->FileData()->FileName().value_or("") + " (" +
                            (tile->isShowingTooLarge()         ? "too large"
                             : tile->FileData()->isDamaged() ? "damaged"
                                                             : "icon") +
                            ")");
  }
  std::sort(shown.undrawn.begin(), shown.undrawn.end());
  // Emptied, so that the next round's tiles are all new.
  manager.SetPreViewFileList({});
  view.RefreshData();
  return shown;
}

struct OtherPicture {
  const char* format;
  const char* extension;
  int width, height;
};
constexpr OtherPicture kOthers[] = {
    {"PNG", "png", 2000, 1500}, {"BMP", "bmp", 2000, 1500}, {"TIFF", "tif", 2000, 1500}, {"WEBP", "webp", 2000, 1500},
    {"PPM", "ppm", 2000, 1500}, {"ICO", "ico", 256, 256},   {"PNG", "png", 640, 480},    {"BMP", "bmp", 640, 480},
    {"TIFF", "tiff", 640, 480}, {"WEBP", "webp", 640, 480}, {"PPM", "ppm", 640, 480},    {"JPEG", "jpg", 640, 480}};

// The large pictures of bench_large_picture whose files are 75 MB or more, as one screen of a grid
// shows them: the BMPs sparse (their pixels a hole), the rest real bytes (about 550 MB in all).
constexpr LargePicture kLarge[] = {{"bmp-126mp", "bmp", 12960, 9720, WriteSparseBmp},
                                   {"bmp-130mp-too-large", "bmp", 13200, 9850, WriteSparseBmp24},
                                   {"bmp-60mp", "bmp", 8944, 6708, WriteSparseBmp},
                                   {"jpeg-205mp", "jpg", 16500, 12400, WriteDenseJpeg},
                                   {"png16-36mp", "png", 6000, 6000, WriteLargePng16},
                                   {"png16-17mp", "png", 4096, 4096, WriteLargePng16},
                                   {"bmp-25mp-24bit", "bmp", 5000, 5000, WriteSparseBmp24}};

// The three grids, their pictures lying each at the start of a device of the folder of disks.
std::vector<Grid> TheGrids() {
  std::vector<Grid> grids{{"a dozen 12 megapixel photographs", 1.15, {}},
                          {"twelve pictures of the other formats", 1.15, {}},
                          {"large pictures", 1.2, {}}};
  for (int k = 0; k < 12; ++k) {
    const std::string device = "photo" + std::to_string(k);
    grids[0].tiles.push_back({device + ".img", "jpg", device + ".jpg"});
  }
  for (size_t k = 0; k < std::size(kOthers); ++k) {
    const std::string device = "other" + std::to_string(k);
    grids[1].tiles.push_back({device + ".img", kOthers[k].extension, device + "." + kOthers[k].extension});
  }
  for (const LargePicture& large : kLarge)
    grids[2].tiles.push_back({std::string(large.label) + ".img", large.extension,
                              std::string(large.label) + "." + large.extension});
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
  for (const LargePicture& large : kLarge) {
    if (!large.write((disks / (std::string(large.label) + ".img")).string(), large.width, large.height)) return false;
  }
  std::error_code error;
  for (const Grid& grid : TheGrids()) {
    for (const Tile& tile : grid.tiles) fs::create_hard_link(disks / tile.device, disks / WarmName(tile.device), error);
  }
  return !error;
}

// One round of one kind, in this run: the grids shown once to start the service and fill the
// cache, then timed. Prints "times <seconds of each grid>", "undrawn <grid> <tile>" for each tile
// of the timed showing with no thumbnail, and with `noted` how many readers it started.
// `disks`: the folder of disks the first run made.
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
    if (inProcess) {
      InstallInProcessDecodeLimit();
      CurrentPictureReaderRun() = PictureReaderRun(DecodedInProcess);
    } else {
      KeepPictureReadersReady();
    }
    // The readers either program starts: none in the baseline.
    ReaderProcessWatch readers({service});
    auto manager = NSPreViewFileListManager::Create();
    const std::unique_ptr<NSFileThumbPreView> shown = ShownThumbnailGrid(manager);
    const std::vector<Grid> grids = TheGrids();
    std::vector<Shown> timed(grids.size());
    for (int pass = 0; code == 0 && pass < 2; ++pass) {
      for (size_t k = 0; code == 0 && k < grids.size(); ++k) {
        timed[k] = ShowAll(*shown, *manager, grids[k], disks, pass == 0);
        if (timed[k].seconds < 0) {
          std::fprintf(stderr, "%s: a tile got no answer\n", grids[k].label);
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
    if (code == 0) {
      for (size_t k = 0; k < timed.size(); ++k)
        for (const std::string& tile : timed[k].undrawn) std::printf("undrawn %zu %s\n", k, tile.c_str());
      std::printf("times");
      for (const Shown& one : timed) std::printf(" %.6f", one.seconds);
      std::printf("\n");
    }
  }
  fs::remove_all(made->scratch, error);
  return code;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The tiles an arm did not draw, each with the rounds it was not drawn in when not all.
using Undrawn = std::map<std::string, int>;
std::string Described(const Undrawn& undrawn, int rounds) {
  if (undrawn.empty()) return "none";
  std::string text;
  for (const auto& [tile, count] : undrawn) {
    text += (text.empty() ? "" : ", ") + tile;
    if (count != rounds) text += " [in " + std::to_string(count) + " of " + std::to_string(rounds) + " rounds]";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A round's run: --round readers|in-process <disks> [noted]
  if (argc >= 4 && std::string(argv[1]) == "--round")
    return ShowRound(1, argv, std::string(argv[2]) == "in-process", argv[3], argc >= 5);
  std::printf("load average at the start: %s\n", LoadAverage().c_str());
  const std::optional<BenchScratch> made = MakeBenchScratch();
  if (!made) return 1;
  int code = 0;
  {
    // Qt's image writers make the pictures.
    QApplication application(argc, argv);
    if (!WritePictures(made->disks)) code = 1;
  }
  const std::vector<Grid> grids = TheGrids();
  if (code == 0) {
    std::string sizes;
    for (const Tile& tile : grids.back().tiles)
      sizes += (sizes.empty() ? "" : ", ") + tile.name + " " +
               std::to_string((fs::file_size(made->disks / tile.device) + 500000) / 1000000) + " MB";
    std::printf("%s: %s\n", grids.back().label, sizes.c_str());
    std::fflush(stdout);
  }
  std::vector<double> times[2][3];  // [in process][grid]
  Undrawn undrawn[2][3];
  int rounds = 0;
  for (int round = 0; code == 0 && round < kRounds; ++round, ++rounds) {
    for (const bool inProcess : {round % 2 == 0, round % 2 != 0}) {
      const std::string command = "'" + fs::canonical("/proc/self/exe").string() + "' --round " +
                                  (inProcess ? "in-process" : "readers") + " '" + made->disks.string() + "'" +
                                  (round < 2 ? " noted" : "");
      FILE* run = ::popen(command.c_str(), "r");
      const char* arm = inProcess ? "baseline" : "readers";
      std::vector<double> shown;
      char line[512];
      while (run != nullptr && std::fgets(line, sizeof line, run) != nullptr) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        size_t grid = 0;
        std::string tile;
        if (word == "times") {
          for (double seconds = 0; words >> seconds;) shown.push_back(seconds);
        } else if (word == "undrawn" && words >> grid && std::getline(words >> std::ws, tile) && grid < 3) {
          ++undrawn[inProcess][grid][tile];
        } else {
          std::printf("%s: %s", arm, line);
        }
      }
      if (run == nullptr || ::pclose(run) != 0 || shown.size() != grids.size()) {
        std::fprintf(stderr, "a round of %s did not end well\n", inProcess ? "the baseline" : "the readers");
        code = 1;
        break;
      }
      std::printf("round %d, %s:", round + 1, arm);
      for (size_t k = 0; k < grids.size(); ++k) {
        times[inProcess][k].push_back(shown[k]);
        std::printf(" %.3f s", shown[k]);
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  if (code == 0) {
    for (size_t k = 0; k < grids.size(); ++k) {
      const Grid& grid = grids[k];
      const double reader = Median(times[0][k]), baseline = Median(times[1][k]);
      const bool alike = undrawn[0][k] == undrawn[1][k];
      std::printf("%s: %.3f s in readers, %.3f s with no reader (baseline): %.2fx (at most %.2fx: %s)%s\n",
                  grid.label, reader, baseline, reader / baseline, grid.most,
                  reader / baseline <= grid.most ? "yes" : "no", alike ? "" : " NOT LIKE FOR LIKE");
      std::printf("  not drawn in readers: %s\n", Described(undrawn[0][k], rounds).c_str());
      std::printf("  not drawn in the baseline: %s\n", Described(undrawn[1][k], rounds).c_str());
      if (!alike) std::printf("  the arms drew different tiles: the ratio compares unlike work\n");
    }
    std::printf("load average at the end: %s\n", LoadAverage().c_str());
  }
  std::error_code ignored;
  fs::remove_all(made->scratch, ignored);
  return code;
}
