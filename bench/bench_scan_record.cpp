// Exports 1,000,000 found files as a scan record and imports it again; prints the times, the file
// size and how far the peak memory rose over what the files themselves hold, against a baseline of
// writing the same bytes with one plain write in the same run. The writer and the reader stream,
// so the rise stays near the size of the imported files and trees, never a copy of the document.
#include "BenchFoundFiles.h"
#include "DADescription.h"
#include "NSDiskModel.h"
#include "ScanRecordJobs.h"
#include "ScanRecordReader.h"

#include <filesystem>
#include <unistd.h>

using namespace bench_files;

namespace {
// The benchmark's disk opens: the import goes on to read the record.
class OpenProbe : public NSDiskReadProbe {
 public:
  RawDeviceOpen OpenRawDevice(const QString&) const override { return RawDeviceOpen::Opened; }
  bool isSIP_Enabled() const override { return false; }
};
}  // namespace

int main() {
  NSFileList files = MakeFiles();
  diskarbitration::DADescription description;
  description[diskarbitration::kDAMediaBSDName] = std::string("disk9");
  description[diskarbitration::kDAMediaName] = std::string("Bench");
  description[diskarbitration::kDAMediaSize] = int64_t{500107862016};
  NSDiskModelPtr disk = NSDiskModel::Create(description, {}, std::make_shared<OpenProbe>());
  const std::string path =
      (std::filesystem::temp_directory_path() / ("bench-record-" + std::to_string(getpid()) + ".dat")).string();

  const long peakBefore = PeakKiB();
  std::atomic<bool> stop{false};
  ScanRecordExportRequest request{files, disk, 0, path, 0, 0, 0, {"IMAGE"}};
  auto writeStart = Clock::now();
  const bool saved = ExportScanRecord(request, stop) == ScanRecordExportResult::saved;
  const double writeSeconds = Seconds(writeStart);
  const long peakAfterWrite = PeakKiB();
  const auto bytes = std::filesystem::file_size(path);

  // Baseline: the same number of bytes in one write.
  const std::string plainPath = path + ".plain";
  auto plainStart = Clock::now();
  {
    std::string block(static_cast<size_t>(bytes), 'x');
    std::FILE* out = std::fopen(plainPath.c_str(), "wb");
    std::fwrite(block.data(), 1, block.size(), out);
    std::fclose(out);
  }
  const double plainSeconds = Seconds(plainStart);
  std::filesystem::remove(plainPath);

  files.clear();
  // The reading alone: every entry parsed, no found file made.
  auto parseStart = Clock::now();
  size_t entries = 0;
  ScanRecordReader reader(path);
  ScanRecordHeader header;
  reader.ReadHeader(header);
  reader.ReadEntries([&entries](const scan_record::Entry&, double) { return ++entries > 0; });
  const double parseSeconds = Seconds(parseStart);

  ScanRecordImportEnvironment environment;
  environment.searchDisk = [disk](const std::string&, const std::string&, uint64_t) { return std::vector{disk}; };
  ScanRecordImport imported;
  auto readStart = Clock::now();
  const bool read = ImportScanRecord(path, environment, stop, imported) == ScanRecordImportResult::imported;
  const double readSeconds = Seconds(readStart);
  std::filesystem::remove(path);

  std::printf("files: %d, record %.1f MiB (%s, %s)\n", kFiles, static_cast<double>(bytes) / 1048576.0,
              saved ? "written" : "WRITE FAILED", read ? "read" : "READ FAILED");
  std::printf("export:  %.2f s (%.2f us/file), plain write of as many bytes %.2f s, ratio %.1f\n", writeSeconds,
              writeSeconds * 1e6 / kFiles, plainSeconds, plainSeconds > 0 ? writeSeconds / plainSeconds : 0.0);
  std::printf("import:  %.2f s (%.2f us/file), %zu files back; of that reading the %zu entries %.2f s\n", readSeconds,
              readSeconds * 1e6 / kFiles, imported.files.size(), entries, parseSeconds);
  std::printf("peak memory: %.1f MiB before export, %.1f MiB after export, %.1f MiB after import\n",
              peakBefore / 1024.0, peakAfterWrite / 1024.0, PeakKiB() / 1024.0);
  return 0;
}
