/*
 * Builds in-memory disk images for the carving tests, puts them where the readers can open them
 * and records what handlers and scans report. Bytes come from committed samples or a seeded
 * generator and are placed in an image, which TempFile writes out as a device file.
 * SizeBehindPrefix takes that path for a single handler: image, TempFile, reader, then the
 * handler's answer unpacked by its flags. RecordingDelegate serves whole scans, keeping the
 * callbacks for later comparison. TempFile changes the process environment, so it has to exist
 * before a reader opens its path and stay alive while that reader is used.
 */
#include "CarvingTestSupport.h"

#include "CDiskMappingPointer.h"
#include "CFileSupport.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

std::vector<uint8_t> ReadSample(const std::string& name) {
  // An empty result counts as missing, so a sample that exists but holds no bytes throws as well.
  std::vector<uint8_t> bytes = ReadWholeFile(std::string(MIRENDALE_FIXTURE_DIR) + "/carving/" + name);
  if (bytes.empty()) throw std::runtime_error("missing sample " + name);
  return bytes;
}

std::vector<uint8_t> ReadFuzzRegression(const std::string& harness, const std::string& name) {
  std::vector<uint8_t> bytes = ReadWholeFile(std::string(MIRENDALE_FUZZ_REGRESSION_DIR) + "/" + harness + "/" + name);
  if (bytes.empty()) throw std::runtime_error("missing fuzz regression " + harness + "/" + name);
  return bytes;
}

// The child runs the work and sends the whole ChildCost back through a pipe as raw bytes, which
// works because both sides are the same program image. A failed pipe or fork, or a child that dies
// early, gives a default ChildCost with finished false.
ChildCost CostInChild(const std::function<bool()>& work) {
  int pipe[2];
  if (::pipe(pipe) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    // A child starts with the resident size of what it shares with its parent as its peak.
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    ChildCost cost;
    cost.answer = work();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    // Processor time rather than the clock's: a busy machine makes the work wait, not cost more.
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    cost.processorSeconds =
        seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
    cost.grownKiB = after.ru_maxrss - before.ru_maxrss;
    cost.finished = true;
    // _exit leaves without running the exit handlers or flushing the stdio buffers copied from the
    // parent, which would otherwise repeat the parent's pending output.
    const bool written = ::write(pipe[1], &cost, sizeof cost) == static_cast<ssize_t>(sizeof cost);
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe[1]);
  ChildCost cost;
  // A short read may have filled part of the struct, so it is reset as a whole.
  if (child < 0 || ::read(pipe[0], &cost, sizeof cost) != static_cast<ssize_t>(sizeof cost)) cost = {};
  ::close(pipe[0]);
  // Reaps the child so that no zombie process is left behind.
  if (child > 0) ::waitpid(child, nullptr, 0);
  return cost;
}

// The standard fixes the output of mt19937 and the bytes are split by shifts, so a seed gives the
// same bytes on any host. Whole groups of four are filled: with count 10 bytes 0 to 7 are random,
// and 8 and 9 stay zero.
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 engine(seed);
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i + 4 <= count; i += 4) {
    const uint32_t v = engine();
    bytes[i] = static_cast<uint8_t>(v);
    bytes[i + 1] = static_cast<uint8_t>(v >> 8);
    bytes[i + 2] = static_cast<uint8_t>(v >> 16);
    bytes[i + 3] = static_cast<uint8_t>(v >> 24);
  }
  return bytes;
}

void LayAt(std::vector<uint8_t>& image, size_t offset, const std::vector<uint8_t>& data) {
  const size_t end = offset + data.size();
  // Rounds up to a sector, capped at the image: offset 1000 with 100 bytes ends at 1100, and zeros
  // follow up to 1536.
  const size_t slackEnd = std::min(image.size(), (end + 511) / 512 * 512);
  if (end > image.size()) throw std::runtime_error("sample does not fit");
  std::copy(data.begin(), data.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
  std::fill(image.begin() + static_cast<std::ptrdiff_t>(end), image.begin() + static_cast<std::ptrdiff_t>(slackEnd), 0);
}

std::vector<uint8_t> ReadGzipSample(const std::string& name) {
  const std::vector<uint8_t> packed = ReadSample(name + ".gz");
  z_stream stream{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw std::runtime_error("inflateInit2 failed");
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  stream.next_in = const_cast<uint8_t*>(packed.data());
  stream.avail_in = static_cast<uInt>(packed.size());
  int status = Z_OK;
  // Truncated input ends the loop too: once inflate can make no progress it returns Z_BUF_ERROR,
  // and the check after the loop throws.
  while (status == Z_OK) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    bytes.insert(bytes.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("cannot unpack sample " + name);
  return bytes;
}

SizingOutcome SizeBehindPrefix(CFileSupport& handler, const std::vector<uint8_t>& file, size_t prefix, int64_t window,
                               bool padded, size_t candidateAt) {
  std::vector<uint8_t> image = RandomBytes(prefix, 99);
  image.insert(image.end(), file.begin(), file.end());
  // Leaves at least one full block of zeros behind the file: 1000 bytes become 1536, and so do
  // 1024.
  if (padded) image.resize((image.size() + 512 + 511) / 512 * 512, 0);
  TempFile disk(image);
  CDiskMappingPointer reader(disk.Path(), 0, 0, 0, window, 512);
  if (reader.m_ErrorCode != 0 || !reader.SetDiskPointer(static_cast<int64_t>(prefix + candidateAt)))
    throw std::runtime_error("cannot read the test image");
  SUPERREC_FILEINFO info{};
  info.cbSize = 80;
  SizingOutcome out;
  out.accepted = handler.GetRawFileInfo(reader, &info);
  out.valid = (info.bFlags & FLAG_VALID) && info.bValid;
  out.size = (info.bFlags & FLAG_SIZE) ? info.llFileSize : 0;
  if (info.bFlags & FLAG_EXT) out.ext = std::string(info.szExtName, strnlen(info.szExtName, sizeof info.szExtName));
  if (info.bFlags & FLAG_NAME)
    out.name = std::string(info.szFileName, strnlen(info.szFileName, sizeof info.szFileName));
  // A handler that sizes from the probe alone overrides the size taken from the flags. The probe
  // is zero-filled past the file's end, and candidateAt must not exceed the file size because the
  // subtraction is unsigned.
  if (handler.HasFileSizeAtOnce()) {
    uint8_t probe[kScanProbeBytes] = {};
    std::memcpy(probe, file.data() + candidateAt, std::min(file.size() - candidateAt, sizeof probe));
    out.size = handler.GetFileSizeAtOnce(probe);
  }
  return out;
}

TempFile::TempFile(const std::vector<uint8_t>& bytes, const std::string& name) {
  if (m_Folder.path().empty()) throw std::runtime_error("mkdtemp failed");
  m_Path = m_Folder / name;
  std::ofstream out(m_Path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing before the check makes a failed flush show in the stream state.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + m_Path);
  // The environment changes last, after the steps that can throw here: a throwing constructor gets
  // no destructor call to restore it.
  if (const char* before = std::getenv("MIRENDALE_DEVICE_DIR")) m_DeviceFolderBefore = before;
  ::setenv("MIRENDALE_DEVICE_DIR", m_Folder.path().c_str(), 1);
}

// Each object restores the value it found, so nested ones must go in reverse order of creation, as
// locals in a scope do.
TempFile::~TempFile() {
  if (m_DeviceFolderBefore)
    ::setenv("MIRENDALE_DEVICE_DIR", m_DeviceFolderBefore->c_str(), 1);
  else
    ::unsetenv("MIRENDALE_DEVICE_DIR");
}

// The working directory belongs to the whole process, so relative paths used by other threads
// shift as well while the body runs.
void InFolder(const std::filesystem::path& folder, const std::function<void()>& body) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  body();
  std::filesystem::current_path(previous);
}

void RecordingDelegate::ScanDeepFileData(NSDeepScanFileModel record) {
  // Stored before the hook runs, so onRecord already finds the new record at the back of records.
  records.push_back(std::move(record));
  if (onRecord) onRecord();
}

void RecordingDelegate::ScanProgress(uint64_t done, uint64_t all, const std::optional<std::string>&) {
  progress.emplace_back(done, all);
}

// Adds Base and Offset to get the absolute start and keeps the order of arrival, so comparing the
// result with an expected list also checks the order of the reports.
std::vector<RecordedFile> RecordingDelegate::Files() const {
  std::vector<RecordedFile> files;
  for (const auto& r : records) files.push_back({r.Base + r.Offset, r.FileSize, r.Extname});
  return files;
}
