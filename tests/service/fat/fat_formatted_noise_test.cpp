// A formatted scan of a FAT32 volume that held real binary files (the shared libraries this test
// loaded, its own program, a zip of libraries, a JPEG), formatted again with the same options:
// bytes inside those files that look like folder entries are not reported as files.
#include <gtest/gtest.h>

#include <link.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "CFAT32Volume.h"
#include "NSImageExpansion.h"
#include "NSRecoverFileFAT32.h"
#include "RecordingDelegate.h"
#include "ScanFAT32.h"
#include "SyntheticVolume.h"
#include "ToolRunner.h"

namespace {

namespace fs = std::filesystem;

// Formats an image, copies real files into it with mtools, formats it again and runs the formatted
// scan over what is left. Each record is then matched to a source by name and size and read back,
// so one pass covers both the recovered files and the records that match nothing. SyntheticVolume
// lends just its temporary folder and the device-folder setting here; the image is a plain file
// made in that folder, which the scanner is given as "disk0s1". Sources must be gathered before
// the image is sized, and the second format must follow the copies.
const std::string kRoot = "/V/";
constexpr uint64_t kFormattedScanMode = 2;
// The cap on all sources together keeps the image small: 48 MiB of sources give a volume of 73
// MiB.
constexpr uint64_t kMaxSourceBytes = 48ull << 20;

std::vector<uint8_t> ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The regular files of the shared libraries loaded into this process, largest first.
std::vector<fs::path> LoadedLibraries() {
  std::vector<fs::path> found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        std::error_code ec;
        // The main program is listed with an empty name, and an entry need not name a file, so
        // just absolute paths of regular files are taken.
        if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/' && fs::is_regular_file(info->dlpi_name, ec))
          static_cast<std::vector<fs::path>*>(out)->push_back(fs::canonical(info->dlpi_name, ec));
        // Any other value would end the walk over the loaded objects.
        return 0;
      },
      &found);
  std::sort(found.begin(), found.end(),
            [](const fs::path& a, const fs::path& b) { return fs::file_size(a) > fs::file_size(b); });
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::vector<uint8_t> SomeJpeg() {
  NSBitmapImage image;
  image.width = 640;
  image.height = 480;
  image.rgba.resize(size_t(image.width) * image.height * 4);
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
      p[0] = uint8_t(128 + 127 * std::sin(x * 0.031 + y * 0.017));
      p[1] = uint8_t((x * y) >> 7);
      p[2] = uint8_t(x ^ y);
      p[3] = 255;
    }
  }
  // A failed encoding becomes an empty vector, which `add` drops.
  return NSImageExpansion::EncodeJpeg(image, 85).value_or(std::vector<uint8_t>());
}

struct Source {
  std::string name;  // the long name on the volume
  std::vector<uint8_t> bytes;
};

TEST(Fat32FormattedNoiseTest, BytesOfOldBinaryFilesAreNoFiles) {
  for (const char* tool : {"mkfs.fat", "mcopy", "mmd"}) {
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  SyntheticVolume folder(0);
  const fs::path work = folder.Dir();
  std::vector<Source> sources;
  uint64_t total = 0;
  auto add = [&](const std::string& name, std::vector<uint8_t> bytes) {
    // A file that would cross the cap is passed over, but a smaller one after it can still fit.
    if (bytes.empty() || total + bytes.size() > kMaxSourceBytes) return;
    total += bytes.size();
    sources.push_back({name, std::move(bytes)});
  };
  add("this test program.bin", ReadWhole("/proc/self/exe"));
  const std::vector<fs::path> libraries = LoadedLibraries();
  for (const fs::path& library : libraries) add("Library " + library.filename().string(), ReadWhole(library));
  add("Holiday picture 0042.jpg", SomeJpeg());
  if (HaveTool("zip") && libraries.size() >= 2) {
    const fs::path zip = work / "libraries.zip";
    if (RunTool("zip -q -j '" + zip.string() + "' '" + libraries[0].string() + "' '" + libraries[1].string() + "'"))
      add("Old libraries archive.zip", ReadWhole(zip));
  }
  // Three sources put at least one file in each folder, as they are dealt out by index modulo 3.
  ASSERT_GE(sources.size(), 3u);

  // 1 KiB clusters: FAT32 needs 65525 of them, so the volume is at least 64 MiB.
  const uint64_t volumeBytes = std::max<uint64_t>(72ull << 20, (total * 3 / 2 + (1 << 20)) & ~uint64_t(0xFFFFF));
  const fs::path image = work / "disk0s1";
  { std::ofstream(image, std::ios::binary); }
  // mkfs.fat takes the volume's size from the file, so the file must have its full length first.
  fs::resize_file(image, volumeBytes);
  const std::string mkfs = "mkfs.fat -F 32 -s 2 -S 512 --invariant '" + image.string() + "'";
  ASSERT_TRUE(RunTool(mkfs));
  const std::string folders[] = {"Programs", "Programs/Libraries", "Pictures"};
  for (const std::string& f : folders) ASSERT_TRUE(RunTool("mmd -i '" + image.string() + "' '::/" + f + "'"));
  for (size_t i = 0; i < sources.size(); ++i) {
    const fs::path file = work / ("source-" + std::to_string(i));
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(sources[i].bytes.data()), std::streamsize(sources[i].bytes.size()));
    const std::string& into = folders[i % 3];
    ASSERT_TRUE(
        RunTool("mcopy -i '" + image.string() + "' '" + file.string() + "' '::/" + into + "/" + sources[i].name + "'"))
        << sources[i].name;
    fs::remove(file);
  }
  // This empties the tables and the root folder but leaves the data clusters, so the old folders'
  // entries and the file bytes are still there to be found.
  ASSERT_TRUE(RunTool(mkfs));

  RecordingDelegate delegate;
  ScanFAT32 scanner;
  scanner.delegate = &delegate;
  scanner.formattedScan("disk0s1", kRoot);
  ASSERT_EQ(delegate.completions, 1);

  CFAT32Volume volume("disk0s1", U"/V/");
  ASSERT_TRUE(volume.m_bOpened);
  NSRecoverFileFAT32 writer;
  std::map<std::string, bool> foundExact;
  size_t noise = 0;
  for (const NSDeletedFileModel& record : delegate.records) {
    // Nothing reported runs past the volume's end.
    if (record.FileSize != 0) {
      EXPECT_TRUE(volume.Heap().HoldsRun(record.StartCluster, volume.ClustersFor(record.FileSize)))
          << record.JsonData();
    }
    const auto source = std::find_if(sources.begin(), sources.end(), [&](const Source& s) {
      return s.name == record.FileName && s.bytes.size() == record.FileSize;
    });
    if (source == sources.end()) {
      // Both name and size must match a source, so a record for one of the old folders counts here
      // too.
      ++noise;
      continue;
    }
    const auto data = writer.GetData(record, "disk0s1", kRoot, kFormattedScanMode, 0);
    // A matching record with wrong bytes is not noise; its source stays unfound and fails the
    // check after the loop unless another record yields it.
    if (data && *data == source->bytes) foundExact[source->name] = true;
  }
  for (const Source& s : sources) EXPECT_TRUE(foundExact[s.name]) << s.name;
  // Only the three old folders' clusters held entries: nothing else gives a record.
  EXPECT_LE(noise, std::size(folders)) << "of " << delegate.records.size() << " records";
}

}  // namespace
