#pragma once

#include "NSScanDelegate.h"
#include "ScanProbeRun.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

std::vector<uint8_t> ReadSample(const std::string& name);
// A sample committed gzip-compressed (name without ".gz").
std::vector<uint8_t> ReadGzipSample(const std::string& name);
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed);
// An input kept because it once made a fuzz harness fail (tests/fuzz/regressions/<harness>/).
std::vector<uint8_t> ReadFuzzRegression(const std::string& harness, const std::string& name);

// What some work cost in a child process of its own: its answer, its time and how far the
// child's resident memory grew beyond what it shared with its parent.
struct ChildCost {
  bool finished = false;  // the child reported back
  bool answer = false;
  double processorSeconds = 0;  // the work's, user and system
  long grownKiB = 0;
};
ChildCost CostInChild(const std::function<bool()>& work);
// Writes data over image at offset, then zeros up to the next 512-byte boundary (slack).
void LayAt(std::vector<uint8_t>& image, size_t offset, const std::vector<uint8_t>& data);

class CFileSupport;

// What a handler reported about one candidate.
struct SizingOutcome {
  bool accepted = false;
  bool valid = false;
  uint64_t size = 0;  // 0 without the size flag
  std::string ext;    // empty without the extension flag
  std::string name;   // empty without the name flag
};

// Lays the file behind `prefix` random bytes in a small image and has the handler size it there
// through a reader of `window` bytes. With `padded` the image goes on with zeros to the next
// 512-byte boundary and one more block; without, the device ends with the file.
SizingOutcome SizeBehindPrefix(CFileSupport& handler, const std::vector<uint8_t>& file, size_t prefix,
                               int64_t window = 65536, bool padded = true, size_t candidateAt = 0);

// A file in a private temporary folder, removed with the object. While it lives its folder is
// the device folder (MIRENDALE_DEVICE_DIR), the one place an image file is read from, by its
// name or its path; the folder before it is given back when it goes.
class TempFile {
 public:
  explicit TempFile(const std::vector<uint8_t>& bytes, const std::string& name = "disk.img");
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& Path() const { return m_Path; }
  const std::string& Folder() const { return m_Folder.path(); }

 private:
  ScratchFolder m_Folder;
  std::string m_Path;
  std::optional<std::string> m_DeviceFolderBefore;
};

// Runs the body with the working directory switched to folder.
void InFolder(const std::filesystem::path& folder, const std::function<void()>& body);

// The same for a candidate `candidateAt` bytes into the file, on a device that ends with it.
using SizedCandidate = SizingOutcome;
inline SizedCandidate SizeCandidate(CFileSupport& handler, const std::vector<uint8_t>& file, size_t prefix,
                                    int64_t window = 65536, size_t candidateAt = 0) {
  return SizeBehindPrefix(handler, file, prefix, window, false, candidateAt);
}

struct RecordedFile {
  uint64_t start;
  uint64_t size;
  std::string ext;
  bool operator==(const RecordedFile&) const = default;
};
inline void PrintTo(const RecordedFile& f, std::ostream* out) { *out << f.ext << "@" << f.start << "+" << f.size; }

class RecordingDelegate : public NSScanDelegate {
 public:
  void ScanDeleteFileData(const NSDeletedFileModel&) override {}
  void ScanDeepFileData(NSDeepScanFileModel record) override;
  void ScanProgress(uint64_t done, uint64_t all, const std::optional<std::string>&) override;
  void ScanComplete() override { ++completions; }
  void ScanFailure(const std::optional<std::string>& failure) override { failures.push_back(failure.value_or("")); }

  std::vector<RecordedFile> Files() const;

  std::vector<NSDeepScanFileModel> records;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  int completions = 0;
  std::vector<std::string> failures;
  std::function<void()> onRecord;
};
