// Exports 1,000,000 found files as a scan record and imports it again. The import is measured
// against two baselines of the same run: the export's time, and making the same files directly
// and filing them into the trees (time and how far the peak memory rises: the memory of the
// loaded files). It prints where the import's time goes (reading the entries, making the found
// files, filing), the quick reading against the general XML reader's, and the two targets as
// ratios: at most 15 s against an export of 2.6 s, and a peak rise of at most 1.5 times that of
// the loaded files. All of it runs without and with huge pages behind the allocator.
#include "BenchFoundFiles.h"
#include "DADescription.h"
#include "HugePageComparison.h"
#include "NSDiskModel.h"
#include "NSResultTrees.h"
#include "ScanRecordJobs.h"
#include "ScanRecordReader.h"

#include <malloc.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

using namespace bench_files;

namespace {

// The import time aimed at, over the export time measured when the target was set (15 s, 2.6 s).
constexpr double kImportOverExportTarget = 15.0 / 2.6;
constexpr double kPeakOverLoadedTarget = 1.5;

// The benchmark's disk opens: the import goes on to read the record.
class OpenProbe : public NSDiskReadProbe {
 public:
  RawDeviceOpen OpenRawDevice(const QString&) const override { return RawDeviceOpen::Opened; }
  bool isSIP_Enabled() const override { return false; }
};

long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0) return std::strtol(line.c_str() + length, nullptr, 10);
  return -1;
}

// Measures how far the resident memory peaks above where it stood when made (freed heap given
// back first, and the peak mark reset, so earlier phases do not count).
class PeakRise {
 public:
  PeakRise() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    m_Start = StatusKiB("VmRSS:");
  }
  double MiB() const { return static_cast<double>(PeakKiB() - m_Start) / 1024.0; }

 private:
  long m_Start = 0;
};

double Ratio(double value, double baseline) { return baseline > 0 ? value / baseline : 0.0; }

// Processor time of the process (one thread works at a time), less swayed by a busy machine.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Copies the record with its root "Version" moved behind "ScanData"; false when it is not there.
bool MoveVersionLast(const std::string& from, const std::string& to) {
  static constexpr std::string_view kVersion = "\t<key>Version</key>\n\t<string>300</string>\n";
  static constexpr std::string_view kEnd = "</dict>\n</plist>\n";
  std::ifstream in(from, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t version = text.find(kVersion);
  if (version == std::string::npos || text.size() < kEnd.size()) return false;
  text.erase(version, kVersion.size());
  text.insert(text.size() - kEnd.size(), kVersion);
  std::ofstream(to, std::ios::binary) << text;
  return true;
}

}  // namespace

int main(int, char** argv) {
  if (std::optional<int> code = CompareHugePageMalloc(argv)) return *code;
  diskarbitration::DADescription description;
  description[diskarbitration::kDAMediaBSDName] = std::string("disk9");
  description[diskarbitration::kDAMediaName] = std::string("Bench");
  description[diskarbitration::kDAMediaSize] = int64_t{500107862016};
  NSDiskModelPtr disk = NSDiskModel::Create(description, {}, std::make_shared<OpenProbe>());
  const std::string rootDir = disk->GetRootDir().toStdString();
  const std::string path =
      (std::filesystem::temp_directory_path() / ("bench-record-" + std::to_string(getpid()) + ".dat")).string();
  std::atomic<bool> stop{false};

  // Baselines: the files made directly and filed (time, memory), then exported.
  double makeSeconds = 0, fileSeconds = 0, loadedMiB = 0, exportSeconds = 0, exportCpu = 0;
  bool saved = false;
  {
    PeakRise rise;
    auto makeStart = Clock::now();
    NSFileList files = MakeFiles();
    makeSeconds = Seconds(makeStart);
    NSResultTrees trees;
    auto fileStart = Clock::now();
    for (const NSFileDataPtr& file : files) trees.File(file, rootDir);
    fileSeconds = Seconds(fileStart);
    loadedMiB = rise.MiB();

    ScanRecordExportRequest request{std::move(files), disk, 0, path, 0, 0, 0, {"IMAGE"}};
    auto exportStart = Clock::now();
    const double cpuStart = CpuSeconds();
    saved = ExportScanRecord(request, stop) == ScanRecordExportResult::saved;
    exportCpu = CpuSeconds() - cpuStart;
    exportSeconds = Seconds(exportStart);
  }
  const auto bytes = std::filesystem::file_size(path);

  // The parts of the import: reading the entries alone, then making the found files too.
  const auto readEntries = [&path](ScanRecordReader::XmlRoute route, const ScanRecordReader::EntryVisitor& visit) {
    ScanRecordReader reader(path);
    ScanRecordHeader header;
    reader.ReadHeader(header);
    reader.ReadEntries(visit, route);
  };
  auto parseStart = Clock::now();
  size_t entries = 0;
  readEntries(ScanRecordReader::XmlRoute::quick,
              [&entries](const scan_record::Entry&, double) { return ++entries > 0; });
  const double parseSeconds = Seconds(parseStart);
  // The same by the general XML reader alone.
  auto generalStart = Clock::now();
  size_t generalEntries = 0;
  readEntries(ScanRecordReader::XmlRoute::general,
              [&generalEntries](const scan_record::Entry&, double) { return ++generalEntries > 0; });
  const double generalSeconds = Seconds(generalStart);
  auto convertStart = Clock::now();
  size_t made = 0;
  readEntries(ScanRecordReader::XmlRoute::quick, [&](const scan_record::Entry& entry, double) {
    made += FileOfEntry(entry, 0, scan_record::BlockSizeRule::current, *disk, 0) != nullptr;
    return true;
  });
  const double convertSeconds = Seconds(convertStart);

  ScanRecordImportEnvironment environment;
  environment.searchDisk = [disk](const std::string&, const std::string&, uint64_t) { return std::vector{disk}; };
  double importSeconds = 0, importCpu = 0, importMiB = 0;
  size_t imported = 0;
  bool read = false;
  {
    PeakRise rise;
    ScanRecordImport result;
    auto importStart = Clock::now();
    const double cpuStart = CpuSeconds();
    read = ImportScanRecord(path, environment, stop, result) == ScanRecordImportResult::imported;
    importCpu = CpuSeconds() - cpuStart;
    importSeconds = Seconds(importStart);
    importMiB = rise.MiB();
    imported = result.files.size();
  }
  // The same record as older programs wrote it, their keys sorted: "Version" after the entries.
  const std::string oldPath = path + ".old";
  size_t oldImported = 0;
  double oldSeconds = 0;
  if (MoveVersionLast(path, oldPath)) {
    ScanRecordImport result;
    auto oldStart = Clock::now();
    if (ImportScanRecord(oldPath, environment, stop, result) == ScanRecordImportResult::imported)
      oldImported = result.files.size();
    oldSeconds = Seconds(oldStart);
  }
  std::filesystem::remove(oldPath);
  std::filesystem::remove(path);

  std::printf("files: %d, record %.1f MiB (%s, %s), %zu files back\n", kFiles, static_cast<double>(bytes) / 1048576.0,
              saved ? "written" : "WRITE FAILED", read ? "read" : "READ FAILED", imported);
  std::printf(
      "baselines: export %.2f s (cpu %.2f s); files made directly %.2f s and filed %.2f s, peak rise %.1f MiB "
      "(loaded)\n",
      exportSeconds, exportCpu, makeSeconds, fileSeconds, loadedMiB);
  std::printf(
      "import: %.2f s (cpu %.2f s, %.2f us/file): reading %zu entries %.2f s, with making %zu found files %.2f s, "
      "filing the rest %.2f s\n",
      importSeconds, importCpu, importSeconds * 1e6 / kFiles, entries, parseSeconds, made, convertSeconds,
      importSeconds - convertSeconds);
  std::printf("reading the entries: quick way %.2f s, general XML reader alone %.2f s (%zu entries), ratio %.2f\n",
              parseSeconds, generalSeconds, generalEntries, Ratio(parseSeconds, generalSeconds));
  std::printf("import of the record with \"Version\" last (older programs): %.2f s, %zu files back, ratio %.2f\n",
              oldSeconds, oldImported, Ratio(oldSeconds, importSeconds));
  ReportMeasure("export", exportSeconds, "s");
  ReportMeasure("files made directly", makeSeconds, "s");
  ReportMeasure("files filed directly", fileSeconds, "s");
  ReportMeasure("import: reading the entries", parseSeconds, "s");
  ReportMeasure("import: reading and making the found files", convertSeconds, "s");
  ReportMeasure("import", importSeconds, "s");
  ReportMeasure("import, processor time", importCpu, "s");
  ReportMeasure("import peak rise", importMiB, "MiB");
  const double timeRatio = Ratio(importSeconds, exportSeconds);
  const double memoryRatio = Ratio(importMiB, loadedMiB);
  const double cpuRatio = Ratio(importCpu, exportCpu);
  // The export waits on the disk, so only the wall-time ratio is held to the target.
  std::printf("import time / export time: %.2f (target <= %.2f) %s; in processor time %.2f\n", timeRatio,
              kImportOverExportTarget, timeRatio <= kImportOverExportTarget ? "met" : "NOT MET", cpuRatio);
  std::printf("import time / making and filing directly: %.2f\n", Ratio(importSeconds, makeSeconds + fileSeconds));
  std::printf("import peak rise %.1f MiB / loaded files %.1f MiB: %.2f (target <= %.2f) %s\n", importMiB, loadedMiB,
              memoryRatio, kPeakOverLoadedTarget, memoryRatio <= kPeakOverLoadedTarget ? "met" : "NOT MET");
  return 0;
}
