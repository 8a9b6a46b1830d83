// The recovery window's run of every file of a FAT32 and of an NTFS volume holding 10,000 small
// files, offscreen, through the real service into a tmpfs, in the folder layout; beside it a plain
// copy of the same bytes into the same tmpfs made in the same run. The volumes are made here with
// the file systems' own tools (mkfs.fat and mtools; mkntfs and ntfs-3g, which needs root and
// FUSE), from files of fixed-seed contents, and every recovered file is compared with its source.
// Then the same for every file a deep scan finds on an image of 2,400 small pictures and
// documents (BMP, PNG, PDF) that the scan carves to their exact length, compared by contents.
// Then, as root, the FAT32 recovery by root for itself and by root acting for a user (an
// unprivileged uid recovering into a folder of its own), in turns.
// Then each recovery once more under strace (when it is installed), counting the system calls of
// both processes, the window's and the service's, per file saved: what a saved file costs beyond
// its bytes, which the fe6c3be-era recovery needed about 36 of.
// Prints, for each volume and the deep scan, last:
//   recovery FAT32: N files in S s = R files/s; plain copy: C files/s; ratio X
//   recovery FAT32 system calls: K per saved file, both processes (strace -f -c); budget 36
//   recovery FAT32, medians of T turns: root for itself R files/s; root acting for a user U files/s; ratio X
//   recovery deep: N files in S s = R files/s; plain copy: C files/s; ratio X
#include <QApplication>

#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "DADescription.h"
#include "NSDiskModel.h"
#include "NSFileTypeGroups.h"
#include "NSRecvoeryFileWindow.h"
#include "NSScanDataManager.h"
#include "RecoveryTargetPaths.h"
#include "ServiceScanClient.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 10;
constexpr int kFilesPerFolder = 1000;
constexpr const char* kImageSize = "512M";
// System calls per saved file, both processes, the recovery may cost: what it cost before each
// save carried its folder's identity.
constexpr int kSystemCallBudget = 36;

// Relative path ("d03/f0412.bin") -> contents.
using SourceFiles = std::map<std::string, std::string>;

// The deep-scan image: small files of the kinds below, each at a 4 KiB boundary with zeros after it.
constexpr int kCarvedFiles = 2400;
constexpr size_t kCarvedAlign = 4096;
constexpr double kSmallestCarved = 4097;  // a PDF is carved from 4,097 bytes on
constexpr double kLargestCarved = 65536;
constexpr const char* kDeepImage = "deep.img";

void PutLe(std::string& bytes, size_t at, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}
void PutBe32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// Picture bytes in 0x80-0xFE and document text in lower-case words: neither begins a signature
// any handler of the pictures and documents knows, so each file is found once, whole.
char PictureByte(std::mt19937& random) { return static_cast<char>(0x80 + random() % 0x7F); }
char TextByte(std::mt19937& random) {
  const uint32_t r = random() % 32;
  return r < 26 ? static_cast<char>('a' + r) : r < 31 ? ' ' : '\n';
}

// A 24-bit BMP: file header, info header, pixel rows.
std::string MakeBmp(size_t bytes, std::mt19937& random) {
  std::string file(bytes, '\0');
  file[0] = 'B';
  file[1] = 'M';
  PutLe(file, 2, static_cast<uint32_t>(bytes), 4);
  PutLe(file, 10, 54, 4);
  PutLe(file, 14, 40, 4);
  const uint32_t width = 64;
  PutLe(file, 18, width, 4);
  PutLe(file, 22, static_cast<uint32_t>((bytes - 54) / (width * 3)), 4);
  PutLe(file, 26, 1, 2);
  PutLe(file, 28, 24, 2);
  PutLe(file, 34, static_cast<uint32_t>(bytes - 54), 4);
  for (size_t i = 54; i < bytes; ++i) file[i] = PictureByte(random);
  return file;
}

// A PNG: signature, IHDR, one IDAT that fills the size, IEND (checksums left zero).
std::string MakePng(size_t bytes, std::mt19937& random) {
  constexpr size_t kFixed = 8 + (12 + 13) + 12 + 12;
  std::string file(bytes, '\0');
  std::memcpy(file.data(), "\x89PNG\r\n\x1a\n", 8);
  PutBe32(file, 8, 13);
  std::memcpy(file.data() + 12, "IHDR", 4);
  PutBe32(file, 16, 64);
  PutBe32(file, 20, 64);
  file[24] = 8;
  file[25] = 2;
  const size_t data = bytes - kFixed;
  PutBe32(file, 33, static_cast<uint32_t>(data));
  std::memcpy(file.data() + 37, "IDAT", 4);
  for (size_t i = 41; i < 41 + data; ++i) file[i] = PictureByte(random);
  std::memcpy(file.data() + bytes - 8, "IEND", 4);
  return file;
}

// A PDF of text lines that ends with its end-of-file marker.
std::string MakePdf(size_t bytes, std::mt19937& random) {
  const std::string head = "%PDF-1.4\n";
  const std::string tail = "\n%%EOF\n";
  std::string file = head;
  while (file.size() < bytes - tail.size()) file.push_back(TextByte(random));
  return file + tail;
}

// The sources ("deep/f0001.png" -> contents) and the image holding them, in that order.
SourceFiles MakeCarvedImage(const std::string& image) {
  SourceFiles files;
  std::mt19937 random(70);
  std::uniform_real_distribution<double> logSize(std::log(kSmallestCarved), std::log(kLargestCarved));
  std::ofstream out(image, std::ios::binary);
  uint64_t at = 0;
  for (int f = 0; f < kCarvedFiles; ++f) {
    const auto bytes = static_cast<size_t>(std::exp(logSize(random)));
    const char* kind = f % 3 == 0 ? "bmp" : f % 3 == 1 ? "png" : "pdf";
    std::string file = f % 3 == 0   ? MakeBmp(bytes, random)
                       : f % 3 == 1 ? MakePng(bytes, random)
                                    : MakePdf(bytes, random);
    // At least a few zero bytes after each file, then the next boundary.
    const uint64_t next = (at + file.size() + 8 + kCarvedAlign - 1) / kCarvedAlign * kCarvedAlign;
    out << file << std::string(static_cast<size_t>(next - at - file.size()), '\0');
    at = next;
    char name[32];
    std::snprintf(name, sizeof name, "deep/f%04d.%s", f, kind);
    files.emplace(name, std::move(file));
  }
  // A last stretch of zeros, so the last file is not the device's end.
  out << std::string(1 << 20, '\0');
  return out ? files : SourceFiles{};
}

SourceFiles MakeSources(const std::string& folder) {
  SourceFiles files;
  std::mt19937 random(64);
  std::uniform_real_distribution<double> logSize(std::log(100.0), std::log(16384.0));
  for (int d = 0; d < kFolders; ++d) {
    char dir[16];
    std::snprintf(dir, sizeof dir, "d%02d", d);
    fs::create_directories(folder + "/" + dir);
    for (int f = 0; f < kFilesPerFolder; ++f) {
      char name[32];
      std::snprintf(name, sizeof name, "%s/f%04d.bin", dir, f);
      std::string bytes(static_cast<size_t>(std::exp(logSize(random))), '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
      files.emplace(name, std::move(bytes));
    }
  }
  return files;
}

// Runs a tool by its argument list; false when it could not run or failed.
bool Run(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed: %s\n", arguments[0].c_str());
    return false;
  }
  return true;
}

bool MakeFat32(const std::string& image, const std::string& sources) {
  if (!Run({"truncate", "-s", kImageSize, image}) || !Run({"mkfs.fat", "-F", "32", "-s", "8", image})) return false;
  std::vector<std::string> copy = {"mcopy", "-s", "-i", image};
  for (int d = 0; d < kFolders; ++d) {
    char dir[16];
    std::snprintf(dir, sizeof dir, "/d%02d", d);
    copy.push_back(sources + dir);
  }
  copy.push_back("::/");
  return Run(copy);
}

bool MakeNtfs(const std::string& image, const std::string& sources, const std::string& mount) {
  if (!Run({"truncate", "-s", kImageSize, image}) || !Run({"mkntfs", "-F", "-Q", "-c", "4096", image})) return false;
  fs::create_directories(mount);
  if (!Run({"ntfs-3g", image, mount})) return false;
  std::error_code error;
  fs::copy(sources, mount, fs::copy_options::recursive, error);
  const bool unmounted = Run({"umount", mount});
  return !error && unmounted;
}

// Runs the event loop until `done`, or for at most `limit`. It sleeps between events, as the
// application's does, so that the system calls counted are the recovery's, not a busy loop's.
template <class Done>
bool Wait(Done done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  QTimer tick;
  tick.start(50);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

NSDiskModelPtr Disk(const std::string& bsdName, const std::string& kind, const std::string& type) {
  diskarbitration::DADescription description;
  description[diskarbitration::kDAMediaBSDName] = bsdName;
  description[diskarbitration::kDAVolumeName] = std::string("BENCH");
  description[diskarbitration::kDAVolumeKind] = kind;
  description[diskarbitration::kDAVolumeType] = type;
  return NSDiskModel::Create(description);
}

// Every file the volume's scan found under the sources' folders.
NSFileList ScanVolume(const NSDiskModelPtr& disk) {
  auto driver = NSScanDataManager::Create();
  bool ended = false;
  driver->setHandlerScanComplete([&ended](const std::optional<std::string>&) { ended = true; });
  std::vector<std::string> groups(file_type_groups::kGroupNames.begin(), file_type_groups::kGroupNames.end());
  driver->DeleteScanFile(disk->DAMediaBSDName().toStdString(), disk->GetRootDir().toStdString(),
                         disk->DAVolumeKind().toStdString(), disk->DAVolumeType().toStdString(), groups);
  if (!Wait([&] { return ended; }, std::chrono::seconds(600))) return {};
  NSFileList files;
  for (const NSFileDataPtr& file : driver->AllScanFileList()) {
    const std::string path = file->FilePath().value_or("");
    if (file->FileName().value_or("").rfind("f", 0) == 0 && path.find("/d") != std::string::npos) files.push_back(file);
  }
  driver->setHandlerScanComplete(nullptr);
  return files;
}

// Every file the deep scan of the pictures and documents found on the device.
NSFileList ScanDeep(const NSDiskModelPtr& disk, int64_t deviceBytes) {
  auto driver = NSScanDataManager::Create();
  bool ended = false;
  driver->setHandlerScanComplete([&ended](const std::optional<std::string>&) { ended = true; });
  driver->DeepScan(disk->DAMediaBSDName().toStdString(), "", 512, {"IMAGE", "DOCUMENT"}, 0, deviceBytes);
  if (!Wait([&] { return ended; }, std::chrono::seconds(600))) return {};
  NSFileList files = driver->AllScanFileList();
  driver->setHandlerScanComplete(nullptr);
  return files;
}

// The recovered files against their sources: the number that match byte for byte.
using MatchingFiles = std::function<size_t(const std::string& folder, const SourceFiles& sources)>;

// Each recovered file against the source of its folder and name.
size_t MatchingByPath(const std::string& folder, const SourceFiles& sources) {
  size_t matching = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const fs::path path = entry.path();
    const std::string key = path.parent_path().filename().string() + "/" + path.filename().string();
    const auto source = sources.find(key);
    if (source == sources.end()) continue;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes == source->second) ++matching;
  }
  return matching;
}

// Each recovered file against a source of the same contents not matched before (a deep scan names
// the files it finds itself).
size_t MatchingByContents(const std::string& folder, const SourceFiles& sources) {
  std::map<std::string_view, int> unmatched;
  for (const auto& [name, bytes] : sources) ++unmatched[bytes];
  size_t matching = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto source = unmatched.find(bytes);
    if (source == unmatched.end() || source->second == 0) continue;
    --source->second;
    ++matching;
  }
  return matching;
}

// Writes every source's bytes into a new file of the folder, in the same layout; seconds taken.
double PlainCopy(const std::string& folder, const SourceFiles& sources) {
  const auto start = std::chrono::steady_clock::now();
  std::string made;
  for (const auto& [name, bytes] : sources) {
    const std::string dir = folder + "/" + name.substr(0, name.find('/'));
    if (dir != made) {
      fs::create_directories(dir);
      made = dir;
    }
    const int fd = ::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::close(fd);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds the recovery window took to save every file into the target; nullopt when it did not save
// them all.
std::optional<double> RecoveryRun(const char* label, const NSFileList& files, const NSDiskModelPtr& disk,
                                  const std::string& target) {
  NSRecvoeryFileWindow window;
  std::optional<std::pair<int64_t, int64_t>> result;
  window.handlerFinished = [&result](int64_t saved, int64_t failed) { result = {saved, failed}; };
  const auto start = std::chrono::steady_clock::now();
  window.RecoveryFile(files, QString::fromStdString(target), disk, ESaveTypePath);
  const bool ended = Wait([&] { return result.has_value(); }, std::chrono::seconds(1200));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  window.CloseEvent();
  if (!ended || result->first != static_cast<int64_t>(files.size())) {
    std::fprintf(stderr, "%s: the run saved %lld, failed %lld\n", label,
                 static_cast<long long>(result ? result->first : -1),
                 static_cast<long long>(result ? result->second : -1));
    return std::nullopt;
  }
  return seconds;
}

// The processes of the service this bench started: its own build's executable.
std::vector<pid_t> ServiceProcesses() {
  std::error_code error;
  const fs::path service =
      fs::canonical("/proc/self/exe", error).parent_path().parent_path() / "libexec" / "MirendaleDiskScan";
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ignored;
    if (fs::read_symlink(entry.path() / "exe", ignored) == service) found.push_back(std::stoi(name));
  }
  return found;
}

// Whether the process has a tracer (strace attaches every thread of it at once).
bool Traced(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("TracerPid:", 0) == 0) return std::stol(line.substr(10)) != 0;
  return false;
}

// The calls strace -c counted in all, from its summary's last line.
std::optional<uint64_t> StraceTotal(const std::string& summary) {
  std::ifstream in(summary);
  std::string line;
  std::optional<uint64_t> total;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> columns{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    if (columns.size() >= 5 && columns.back() == "total") total = std::stoull(columns[3]);
  }
  return total;
}

// The system calls of this process (the window) and the service, counted by strace over a
// recovery of every file, per file saved; nullopt without strace or when the run failed.
std::optional<double> SystemCallsPerFile(const char* label, const NSFileList& files, const NSDiskModelPtr& disk,
                                         const std::string& target) {
  const std::vector<pid_t> services = ServiceProcesses();
  if (services.empty() || ::access("/usr/bin/strace", X_OK) != 0) return std::nullopt;
  const std::string summary = target + ".strace";
  std::vector<std::string> arguments = {"/usr/bin/strace",         "-f", "-c", "-q", "-o", summary, "-p",
                                        std::to_string(::getpid())};
  for (const pid_t service : services) {
    arguments.push_back("-p");
    arguments.push_back(std::to_string(service));
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t tracer = ::fork();
  if (tracer == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (tracer < 0) return std::nullopt;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto attached = [&] {
    if (!Traced(::getpid())) return false;
    for (const pid_t service : services)
      if (!Traced(service)) return false;
    return true;
  };
  while (!attached() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::optional<double> seconds = attached() ? RecoveryRun(label, files, disk, target) : std::nullopt;
  ::kill(tracer, SIGINT);
  int status = 0;
  ::waitpid(tracer, &status, 0);
  const std::optional<uint64_t> total = StraceTotal(summary);
  fs::remove(summary);
  if (!seconds || !total) return std::nullopt;
  return static_cast<double>(*total) / static_cast<double>(files.size());
}

bool AllMatch(const char* label, const std::string& target, const SourceFiles& sources,
              const MatchingFiles& matchingFiles) {
  const size_t matching = matchingFiles(target, sources);
  if (matching == sources.size()) return true;
  std::fprintf(stderr, "%s: %zu of %zu files byte-exact\n", label, matching, sources.size());
  return false;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Recovered files, folders included, that are not the user's.
size_t NotOwnedBy(const std::string& folder, uid_t user) {
  size_t others = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || info.st_uid != user) ++others;
  }
  return others;
}

// Root recovering for itself, and root acting for a user (an unprivileged uid, recovering into a
// folder of its own), in turns, each side first in every other turn; prints the medians and the
// ratio of the user's rate to root's. Needs root; says so otherwise.
bool MeasureActingForUser(const char* label, const NSFileList& files, const NSDiskModelPtr& disk,
                          const SourceFiles& sources, const std::string& tmpfs) {
  if (::geteuid() != 0) {
    std::printf("recovery %s acting for a user: skipped, needs root\n", label);
    return true;
  }
  constexpr int kTurns = 9;
  constexpr uid_t kUser = 4100090;  // in no password database: the overflow group
  ::chmod(tmpfs.c_str(), 0755);
  std::vector<double> own, forUser;
  for (int turn = 0; turn < kTurns; ++turn) {
    for (int side = 0; side < 2; ++side) {
      const bool asUser = (side + turn) % 2 != 0;
      const std::string target = tmpfs + "/" + label + (asUser ? "-user" : "-root");
      fs::create_directories(target);
      if (asUser) {
        ::chown(target.c_str(), kUser, kUser);
        ::chmod(target.c_str(), 0700);
        ::setenv("PKEXEC_UID", std::to_string(kUser).c_str(), 1);
      }
      const std::optional<double> seconds = RecoveryRun(label, files, disk, target);
      ::unsetenv("PKEXEC_UID");
      if (!seconds || !AllMatch(label, target, sources, MatchingByPath)) return false;
      if (asUser && NotOwnedBy(target, kUser) != 0) {
        std::fprintf(stderr, "%s: recovered files not the user's\n", label);
        return false;
      }
      (asUser ? forUser : own).push_back(*seconds);
      fs::remove_all(target);
    }
  }
  const double ownRate = static_cast<double>(files.size()) / Median(own);
  const double userRate = static_cast<double>(files.size()) / Median(forUser);
  std::printf(
      "recovery %s, medians of %d turns: root for itself %.0f files/s; root acting for a user %.0f files/s; "
      "ratio %.2f\n",
      label, kTurns, ownRate, userRate, userRate / ownRate);
  std::fflush(stdout);
  return true;
}

bool Measure(const char* label, const NSFileList& files, const NSDiskModelPtr& disk, const SourceFiles& sources,
             const std::string& tmpfs, const MatchingFiles& matchingFiles) {
  if (files.size() != sources.size()) {
    std::fprintf(stderr, "%s: the scan found %zu of %zu files\n", label, files.size(), sources.size());
    return false;
  }
  const std::string target = tmpfs + "/" + label + "-recovered";
  const std::string plain = tmpfs + "/" + label + "-plain";
  fs::create_directories(target);
  fs::create_directories(plain);
  const double copySeconds = PlainCopy(plain, sources);

  const std::optional<double> recovered = RecoveryRun(label, files, disk, target);
  if (!recovered || !AllMatch(label, target, sources, matchingFiles)) return false;
  const double seconds = *recovered;
  const double rate = static_cast<double>(files.size()) / seconds;
  const double copyRate = static_cast<double>(sources.size()) / copySeconds;
  std::printf("recovery %s: %zu files in %.2f s = %.0f files/s; plain copy: %.0f files/s; ratio %.2f\n", label,
              files.size(), seconds, rate, copyRate, rate / copyRate);
  std::fflush(stdout);
  fs::remove_all(target);
  fs::remove_all(plain);
  fs::create_directories(target);
  if (const std::optional<double> calls = SystemCallsPerFile(label, files, disk, target))
    std::printf("recovery %s system calls: %.1f per saved file, both processes (strace -f -c); budget %d\n", label,
                *calls, kSystemCallBudget);
  else
    std::printf("recovery %s system calls: not counted (strace missing or the traced run failed)\n", label);
  std::fflush(stdout);
  fs::remove_all(target);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  char work[] = "/tmp/mirendale-bench-recovery-XXXXXX";
  char memory[] = "/dev/shm/mirendale-bench-recovery-XXXXXX";
  if (::mkdtemp(work) == nullptr || ::mkdtemp(memory) == nullptr) return 1;
  const std::string images = std::string(work) + "/images";
  const std::string sourcesFolder = std::string(work) + "/sources";
  fs::create_directories(images);
  const SourceFiles sources = MakeSources(sourcesFolder);
  const SourceFiles carved = MakeCarvedImage(images + "/" + kDeepImage);
  bool made = !carved.empty() && MakeFat32(images + "/fat32.img", sourcesFolder) &&
              MakeNtfs(images + "/ntfs.img", sourcesFolder, std::string(work) + "/mount");
  bool measured = false;
  if (made) {
    // Starts the service with the images' folder as its device folder, outside the timed runs.
    ServiceScanClient service(images);
    const NSDiskModelPtr fat32 = Disk("fat32.img", "msdos", "MS-DOS (FAT32)");
    const NSDiskModelPtr ntfs = Disk("ntfs.img", "ntfs", "NTFS");
    const NSDiskModelPtr deep = Disk(kDeepImage, "", "");
    const auto deepBytes = static_cast<int64_t>(fs::file_size(images + "/" + kDeepImage));
    const NSFileList fat32Files = ScanVolume(fat32);
    measured = Measure("FAT32", fat32Files, fat32, sources, memory, MatchingByPath) &&
               MeasureActingForUser("FAT32", fat32Files, fat32, sources, memory) &&
               Measure("NTFS", ScanVolume(ntfs), ntfs, sources, memory, MatchingByPath) &&
               Measure("deep", ScanDeep(deep, deepBytes), deep, carved, memory, MatchingByContents);
  }
  std::error_code ignored;
  fs::remove_all(work, ignored);
  fs::remove_all(memory, ignored);
  return made && measured ? 0 : 1;
}
