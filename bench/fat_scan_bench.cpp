// Deleted-file and formatted scans of a 2 GiB FAT32 volume holding 150,000 files: in process
// against a plain sequential read of the same volume's FAT and folder clusters, and through the
// real service at the application's poll period against the scan in process. The image is
// built sparse in a temporary folder by writing the FAT and the folders directly. The
// deleted-file scan also runs on a copy whose last folder is deleted and whose second cluster a
// live file took since: its later clusters are found by the look through the free clusters.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FatLongNameSweep.h"
#include "NSScanDelegate.h"
#include "ScanFAT32.h"
#include "VolumeKinds.h"
#include "VolumeScanBench.h"

namespace {

constexpr uint64_t kVolumeBytes = 2ull << 30;
constexpr uint32_t kSectorsPerCluster = 8;  // 4096-byte clusters
constexpr uint32_t kClusterSize = kSectorsPerCluster * 512;
constexpr uint32_t kReservedSectors = 32;
constexpr uint32_t kTotalSectors = static_cast<uint32_t>(kVolumeBytes / 512);
// Counted over the whole volume, reserved sectors and FATs included, so the FAT has a few more
// entries than there are data clusters: 4,194,304 sectors give 524,288 entries, which fill 4,096
// sectors.
constexpr uint32_t kClusterCount = kTotalSectors / kSectorsPerCluster;
constexpr uint32_t kSectorsPerFat = kClusterCount * 4 / 512;
constexpr uint64_t kFatOffset = uint64_t(kReservedSectors) * 512;
// The data area starts behind both FAT copies, at 16,384 + 2 * 2,097,152 = 4,210,688, and its
// first cluster is number 2; every cluster-to-offset sum below subtracts that 2.
constexpr uint64_t kDataOffset = kFatOffset + 2ull * kSectorsPerFat * 512;
constexpr int kFolders = 125;  // the root folder is one cluster: at most 128 entries
constexpr int kFilesPerFolder = 1200;
constexpr uint32_t kEntriesPerFile = 3;  // two long-name parts and the 8.3 entry
// The 2 is for the "." and ".." entries: 3,602 entries of 32 bytes take 115,264 bytes, 28 clusters
// and a part, so 29. The added cluster always leaves zero bytes behind the last entry, which is
// how a FAT folder ends.
constexpr uint32_t kFolderClusters = (kFilesPerFolder * kEntriesPerFile + 2) * 32 / kClusterSize + 1;

// FAT fields are little-endian and some lie at odd offsets, such as the long-name characters, so
// values are stored byte by byte whatever the host's byte order or alignment rules.
void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, uint16_t(v));
  Put16(p + 2, uint16_t(v >> 16));
}

// Fills one 32-byte folder entry. name83 must supply 11 bytes, padded with spaces and without a
// dot. The cluster number is split, high half at 20 and low half at 26: cluster 70,000 (0x11170)
// is stored as 1 and 0x1170.
void ShortEntry(uint8_t* e, const char* name83, uint8_t attr, uint32_t cluster, uint32_t size) {
  std::memcpy(e, name83, 11);
  e[11] = attr;
  Put16(e + 14, 0x6C5D);
  Put16(e + 16, 0x4F21);
  Put16(e + 18, 0x4F21);
  Put16(e + 20, uint16_t(cluster >> 16));
  Put16(e + 22, 0x6C5D);
  Put16(e + 24, 0x4F21);
  Put16(e + 26, uint16_t(cluster));
  Put32(e + 28, size);
}

// Two long-name entries for a name of 14 to 26 ASCII characters, in disk order, carrying the
// checksum of their 8.3 name as every system writes it.
void LongEntries(uint8_t* e, const std::string& name, uint8_t checksum) {
  static const size_t offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  // The last part of the name comes first on disk, marked 0x40: the entries start with 0x42, then
  // 0x01. A 21-character name puts characters 0 to 12 in part 0 and the other 8 in part 1,
  // followed by one zero and then 0xFFFF as padding.
  for (int part = 1; part >= 0; --part) {
    uint8_t* p = e + (1 - part) * 32;
    p[0] = uint8_t((part + 1) | (part == 1 ? 0x40 : 0));
    p[11] = 0x0F;
    p[13] = checksum;
    for (size_t k = 0; k < 13; ++k) {
      const size_t i = size_t(part) * 13 + k;
      const uint16_t c = i < name.size() ? uint16_t(name[i]) : (i == name.size() ? 0 : 0xFFFF);
      Put16(p + offsets[k], c);
    }
  }
}

// Builds the volume on construction and owns its temporary folder until destruction. File contents
// are never written: their clusters stay holes that read as zeros, and just the boot sector, FATs,
// root and folders take space.
struct Fat32Image {
  std::string dir;
  std::string bsd = "bench-fat32.img";
  std::vector<std::pair<uint64_t, uint64_t>> metadata;  // FAT and folder clusters: offset, length

  explicit Fat32Image(bool brokenDeletedFolder) {
    char pattern[] = "/tmp/mirendale-bench-XXXXXX";
    dir = ::mkdtemp(pattern);
    const std::string path = dir + "/" + bsd;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(kVolumeBytes)) != 0) std::abort();

    std::vector<uint8_t> boot(512, 0);
    // The 16-bit root entry, sector and FAT size counts stay zero, as FAT32 requires; the 32-bit
    // fields at 32, 36 and 44 carry the sizes and the root's first cluster.
    std::memcpy(boot.data() + 82, "FAT32   ", 8);
    Put16(&boot[11], 512);
    boot[13] = kSectorsPerCluster;
    Put16(&boot[14], kReservedSectors);
    boot[16] = 2;
    Put32(&boot[32], kTotalSectors);
    Put32(&boot[36], kSectorsPerFat);
    Put32(&boot[44], 2);
    Put16(&boot[510], 0xAA55);
    Write(fd, boot.data(), boot.size(), 0);

    std::vector<uint8_t> fat(uint64_t(kSectorsPerFat) * 512, 0);
    auto link = [&](uint32_t cluster, uint32_t value) { Put32(&fat[uint64_t(cluster) * 4], value); };
    link(0, 0x0FFFFFF8);
    link(1, 0x0FFFFFFF);
    link(2, 0x0FFFFFFF);  // root
    std::vector<uint8_t> root(kClusterSize, 0);
    uint32_t next = 3;
    // Files start behind the clusters of all folders, at 3 + 125 * 29 = 3,628. This keeps the root
    // and folders in one unbroken run, which the baseline reads as a single range.
    uint32_t fileCluster = 3 + kFolders * kFolderClusters;
    for (int f = 0; f < kFolders; ++f) {
      char name83[12];
      std::snprintf(name83, sizeof name83, "DIR%05d   ", f);
      const uint32_t first = next;
      ShortEntry(&root[size_t(f) * 32], name83, 0x10, first, 0);
      // The broken folder starts at cluster 3 + 124 * 29 = 3,599. Its root entry is marked deleted
      // but keeps that start; the FAT shows 3,600 as a one-cluster chain in use and the other 28
      // clusters as free. The folder's bytes are still written to all 29.
      const bool broken = brokenDeletedFolder && f == kFolders - 1;
      if (broken) root[size_t(f) * 32] = 0xE5;
      for (uint32_t k = 0; k < kFolderClusters; ++k) {
        if (broken) {
          link(first + k, k == 1 ? 0x0FFFFFFF : 0);
        } else {
          link(first + k, k + 1 < kFolderClusters ? first + k + 1 : 0x0FFFFFFF);
        }
      }
      next += kFolderClusters;
      std::vector<uint8_t> folder(size_t(kFolderClusters) * kClusterSize, 0);
      ShortEntry(&folder[0], ".          ", 0x10, first, 0);
      ShortEntry(&folder[32], "..         ", 0x10, 0, 0);
      for (int i = 0; i < kFilesPerFolder; ++i) {
        uint8_t* e = &folder[(2 + size_t(i) * kEntriesPerFile) * 32];
        char longName[32];
        std::snprintf(longName, sizeof longName, "document_%03d_%04d.txt", f, i);
        char shortName[12];
        std::snprintf(shortName, sizeof shortName, "DOC%05dTXT", i);
        // The checksum is taken from the 8.3 name before a deletion mark replaces its first
        // letter, so the long entries of a deleted file still carry the sum of the full name.
        LongEntries(e, longName, CFatLongNameSweep::ShortNameChecksum(reinterpret_cast<const uint8_t*>(shortName)));
        const uint32_t cluster = fileCluster++;
        ShortEntry(e + 64, shortName, 0x20, cluster, 4000);
        // Odd-numbered files are deleted, 600 in each folder. Their FAT entry needs no write
        // because the table starts as zeros, meaning free; size and start cluster remain in the
        // 8.3 entry. At 4,000 bytes a file fits one cluster, so a live one is a chain of one.
        if (i % 2 == 0) {
          link(cluster, 0x0FFFFFFF);
        } else {
          e[0] = e[32] = e[64] = 0xE5;  // deleted: entries marked, cluster freed
        }
      }
      Write(fd, folder.data(), folder.size(), kDataOffset + uint64_t(first - 2) * kClusterSize);
    }
    Write(fd, root.data(), root.size(), kDataOffset);
    Write(fd, fat.data(), fat.size(), kFatOffset);
    Write(fd, fat.data(), fat.size(), kFatOffset + fat.size());
    ::fsync(fd);
    ::close(fd);
    // The second FAT copy is left out of the baseline.
    metadata.push_back({kFatOffset, fat.size()});
    metadata.push_back({kDataOffset, uint64_t(1 + kFolders * kFolderClusters) * kClusterSize});
    ::setenv("MIRENDALE_DEVICE_DIR", dir.c_str(), 1);
  }
  ~Fat32Image() { std::filesystem::remove_all(dir); }

  static void Write(int fd, const void* data, size_t len, uint64_t offset) {
    if (::pwrite(fd, data, len, static_cast<off_t>(offset)) != static_cast<ssize_t>(len)) std::abort();
  }

  // The baseline: the FAT and every folder cluster read in order, 1 MiB at a time.
  uint64_t ReadMetadata() const {
    const int fd = ::open((dir + "/" + bsd).c_str(), O_RDONLY);
    std::vector<uint8_t> buffer(1 << 20);
    uint64_t total = 0;
    for (const auto& [offset, length] : metadata) {
      for (uint64_t done = 0; done < length;) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - done));
        const ssize_t n = ::pread(fd, buffer.data(), chunk, static_cast<off_t>(offset + done));
        if (n <= 0) break;
        // Adding a byte of each chunk ties the result to the data read, so the total is not an
        // exact byte count.
        total += static_cast<uint64_t>(n) + buffer[0];
        done += static_cast<uint64_t>(n);
      }
    }
    ::close(fd);
    return total;
  }
};

// Use a fresh one for each scan, as the counts are never reset. Failures are not recorded here; a
// scan counts as finished only once ScanComplete has been called.
class CountingDelegate : public NSScanDelegate {
 public:
  void ScanDeleteFileData(const NSDeletedFileModel& record) override {
    ++records;
    if (record.DeleteMark) ++deleted;
  }
  void ScanDeepFileData(NSDeepScanFileModel) override {}
  void ScanProgress(uint64_t, uint64_t, const std::optional<std::string>&) override {}
  void ScanComplete() override { complete = true; }
  void ScanFailure(const std::optional<std::string>&) override {}
  uint64_t records = 0;
  uint64_t deleted = 0;
  bool complete = false;
};

void BM_Fat32Scan(benchmark::State& state, bool formatted, bool brokenDeletedFolder) {
  // Built once and shared by all variants, including the broken-folder one, which makes its own
  // image besides.
  static Fat32Image plain(false);
  Fat32Image* chosen = &plain;
  if (brokenDeletedFolder) {
    static Fat32Image broken(true);
    chosen = &broken;
  }
  // Each image's constructor points MIRENDALE_DEVICE_DIR at its own folder, so the variable is set
  // again for the image chosen here; otherwise a run could look in the folder of the image built
  // last.
  Fat32Image& image = *chosen;
  ::setenv("MIRENDALE_DEVICE_DIR", image.dir.c_str(), 1);
  VolumeScanBench bench{"FAT32", image.dir, image.bsd, "/Volumes/Bench/", "msdos", kFAT32VolumeType, {}, {}};
  bench.readMetadata = [&] { benchmark::DoNotOptimize(image.ReadMetadata()); };
  bench.scanInProcess = [&](bool whole) {
    // Declared before the scanner, which holds its address, so that it is destroyed after it.
    CountingDelegate delegate;
    ScanFAT32 scanner;
    scanner.delegate = &delegate;
    if (whole) {
      scanner.formattedScan(image.bsd, bench.rootDir);
    } else {
      scanner.scan(image.bsd, bench.rootDir, bench.rootDir);
    }
    if (!delegate.complete) state.SkipWithError("scan did not complete");
    state.counters["deleted"] = double(delegate.deleted);
    return delegate.records;
  };
  RunVolumeScanBench(state, bench, formatted);
}
// The two flags are formatted and brokenDeletedFolder, in that order.
BENCHMARK_CAPTURE(BM_Fat32Scan, deleted, false, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Fat32Scan, formatted, true, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Fat32Scan, deleted_orphaned_folder_clusters, false, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
