// The recovery window's run of every file of a FAT32 and of an NTFS volume holding 10,000 small
// files, offscreen, through the real service into a tmpfs, in the folder layout; beside it a plain
// copy of the same bytes into the same tmpfs made in the same run. The volumes are made here with
// the file systems' own tools (mkfs.fat and mtools; mkntfs and ntfs-3g, which needs root and
// FUSE), from files of fixed-seed contents, and every recovered file is compared with its source.
// Prints, for each volume, last:
//   recovery FAT32: N files in S s = R files/s; plain copy: C files/s; ratio X
#include <QApplication>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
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

// Relative path ("d03/f0412.bin") -> contents.
using SourceFiles = std::map<std::string, std::string>;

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

// Spins the event loop until `done`, or for at most `limit`.
template <class Done>
bool Wait(Done done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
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

// Every file the scan found under the sources' folders.
NSFileList Scan(const NSDiskModelPtr& disk) {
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

// The recovered files against their sources: the number that match byte for byte.
size_t Matching(const std::string& folder, const SourceFiles& sources) {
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

bool Measure(const char* label, const NSDiskModelPtr& disk, const SourceFiles& sources, const std::string& tmpfs) {
  const NSFileList files = Scan(disk);
  if (files.size() != sources.size()) {
    std::fprintf(stderr, "%s: the scan found %zu of %zu files\n", label, files.size(), sources.size());
    return false;
  }
  const std::string target = tmpfs + "/" + label + "-recovered";
  const std::string plain = tmpfs + "/" + label + "-plain";
  fs::create_directories(target);
  fs::create_directories(plain);
  const double copySeconds = PlainCopy(plain, sources);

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
    return false;
  }
  const size_t matching = Matching(target, sources);
  if (matching != sources.size()) {
    std::fprintf(stderr, "%s: %zu of %zu files byte-exact\n", label, matching, sources.size());
    return false;
  }
  const double rate = static_cast<double>(files.size()) / seconds;
  const double copyRate = static_cast<double>(sources.size()) / copySeconds;
  std::printf("recovery %s: %zu files in %.2f s = %.0f files/s; plain copy: %.0f files/s; ratio %.2f\n", label,
              files.size(), seconds, rate, copyRate, rate / copyRate);
  std::fflush(stdout);
  fs::remove_all(target);
  fs::remove_all(plain);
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
  bool made = MakeFat32(images + "/fat32.img", sourcesFolder) &&
              MakeNtfs(images + "/ntfs.img", sourcesFolder, std::string(work) + "/mount");
  bool measured = false;
  if (made) {
    // Starts the service with the images' folder as its device folder, outside the timed runs.
    ServiceScanClient service(images);
    measured = Measure("FAT32", Disk("fat32.img", "msdos", "MS-DOS (FAT32)"), sources, memory) &&
               Measure("NTFS", Disk("ntfs.img", "ntfs", "NTFS"), sources, memory);
  }
  std::error_code ignored;
  fs::remove_all(work, ignored);
  fs::remove_all(memory, ignored);
  return made && measured ? 0 : 1;
}
