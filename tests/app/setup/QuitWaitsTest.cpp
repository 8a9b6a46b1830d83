// The application's ways out while a save still writes into a folder of the user's: a recovery in
// its stop's grace onto a FAT volume (no unnamed files: the save writes under its part name) and a
// scan record saved by hand. Each run is a child that ends itself as the application does; what
// it leaves behind is looked at once it has gone.
#include "BuiltService.h"
#include "DeepScanFile.h"
#include "HeldReadFs.h"
#include "MountedVolume.h"
#include "NSHomeWindowController.h"
#include "NSFileData.h"
#include "NSIOScanFileRecordWindow.h"
#include "NSLanguage.h"
#include "NSRecvoeryFileWindow.h"
#include "NSScanFileView.h"
#include "QtTestLoop.h"
#include "QuitSignals.h"
#include "ReadWithin.h"
#include "RecoveryTargetPaths.h"
#include "RunInChild.h"
#include "ScanRecordReader.h"
#include "ServiceProcesses.h"
#include "SetupTestSupport.h"
#include "XPCTestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kFileBytes = 128LL * 1024 * 1024;
constexpr auto kLimit = std::chrono::seconds(120);

// Why a child gave up before its way out, by exit status.
enum ChildFailure {
  kNoPart = 10,
  kSavedTooSoon = 11,
  kStillRunning = 12,
  kNoService = 13,
  kNoRecordFile = 14,
  kUnexpectedAlert = 15,
  kStoppedByCancel = 16,
  kNotAllSaved = 17,
  kNoEndShown = 18,
  kServiceReplaced = 19,
  kNotStarted = 20
};

fs::path ServiceExecutable() { return fs::canonical(std::string(MIRENDALE_BUILD_DIR) + "/libexec/MirendaleDiskScan"); }

// A scratch folder with the application's own folders, a runtime folder and a device folder.
class Scratch {
 public:
  Scratch() {
    char pattern[] = "/var/tmp/mirendale-quit-XXXXXX";
    root_ = ::mkdtemp(pattern);
    for (const char* folder : {"config", "cache", "state", "logs", "devices", "records"})
      fs::create_directories(root_ + "/" + folder);
    fs::create_directory(root_ + "/runtime");
    ::chmod((root_ + "/runtime").c_str(), 0700);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string file(const std::string& name) const { return root_ + "/" + name; }

 private:
  std::string root_;
};

// The application in this child: its folders under `scratch`, the built service, the main window
// on the results page, and the signals going to its quit as in a start.
void RunApplication(const Scratch& scratch,
                    const std::function<void(NSHomeWindowController&, bool& quitTaken)>& drive) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("XDG_CONFIG_HOME", scratch.file("config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", scratch.file("cache").c_str(), 1);
  ::setenv("XDG_STATE_HOME", scratch.file("state").c_str(), 1);
  ::setenv("MIRENDALE_LOG_DIR", scratch.file("logs").c_str(), 1);
  ::setenv("MIRENDALE_RUNTIME_DIR", scratch.file("runtime").c_str(), 1);
  // Qt's and the sound libraries' own, which they would otherwise make under /tmp.
  const std::string session = scratch.file("session");
  ::mkdir(session.c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", session.c_str(), 1);
  ::setenv("MIRENDALE_RESOURCE_DIR", (std::string(MIRENDALE_BUILD_DIR) + "/share/mirendale").c_str(), 1);
  UseBuiltService(scratch.file("devices"));
  static int argc = 1;
  static char name[] = "MirendaleRecovery";
  static char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  NSLanguage::shareInstance().setLanguage(0);
  ScriptedDisks disks = MakeScriptedDisks({MakeDisk("sdb1", "msdos", "STICK", "", 8000000000, "sdb")});
  NSHomeWindowController home(*disks.manager);
  home.SwitchDuration = 0;
  home.setEScanViewType(EScanViewScan);
  bool quitTaken = false;
  QuitOnSignals([&home, &quitTaken] {
    quitTaken = true;
    home.QuitWithoutAsking();
  });
  drive(home, quitTaken);
  // The way out ends the process.
  SpinFor(kLimit);
  _exit(kStillRunning);
}

// The files and folders below `folder`, as far as they can be listed: the run may remove a file or
// folder while it is listed.
std::vector<fs::directory_entry> Below(const std::string& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
    entries.push_back(*entry);
  return entries;
}

// The first file below `folder`, if any.
std::optional<fs::path> FileBelow(const std::string& folder) {
  for (const fs::directory_entry& entry : Below(folder))
    if (entry.is_regular_file()) return entry.path();
  return std::nullopt;
}

// The service a child noted in `pidFile`, while it runs; 0 when it has ended.
pid_t LeftService(const std::string& pidFile) {
  std::ifstream in(pidFile);
  pid_t pid = 0;
  if (!(in >> pid) || pid <= 0) return 0;
  std::error_code unreadable;
  if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", unreadable) != ServiceExecutable()) return 0;
  return pid;
}

// A service a child left behind, held stopped: ended, and gone before its target is unmounted.
void EndLeftService(const std::string& pidFile) {
  const pid_t pid = LeftService(pidFile);
  if (pid == 0) return;
  ::kill(pid, SIGKILL);
  waitFor([pid] { return ::kill(pid, 0) != 0; }, std::chrono::seconds(10));
}

// How a child ended by signals: its wait status, and the time from the last signal to its end.
struct SignalledEnd {
  bool ready = false;  // it came to where the signals were to find it
  int status = 0;
  std::chrono::steady_clock::duration took{};
};

// The application in a child, driven by `drive` to where the signals are to find it, its event loop
// then kept busy: the quit of a first SIGTERM cannot run. `atForked` runs in this process once the
// child exists and before it starts; false ends the child unstarted. `atReady` runs in this process
// once the child is there; the signals `ends` follow it, 300 ms apart.
// The child is forked while this process has no other thread: a thread of a test's own file system
// in the middle of an allocation at the fork would leave the child's allocator locked for ever.
SignalledEnd SignalBusyApplication(const Scratch& scratch, const std::function<void(NSHomeWindowController&)>& drive,
                                   const std::function<bool()>& atForked, const std::function<void()>& atReady,
                                   const std::vector<int>& ends) {
  SignalledEnd end;
  int ready[2];
  int go[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return end;
  if (::pipe2(go, O_CLOEXEC) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return end;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    ::close(go[1]);
    char start = 0;
    if (::read(go[0], &start, 1) != 1) _exit(kNotStarted);
    ::close(go[0]);
    RunApplication(scratch, [&](NSHomeWindowController& home, bool&) {
      drive(home);
      (void)!::write(ready[1], "r", 1);
      // The event loop is busy: the signals' quit waits for it (a signal does not cut this short).
      std::this_thread::sleep_for(std::chrono::seconds(60));
      _exit(kStillRunning);
    });
  }
  ::close(ready[1]);
  ::close(go[0]);
  const bool started = atForked() && ::write(go[1], "g", 1) == 1;
  ::close(go[1]);
  char byte = 0;
  // A child that cannot get there ends (or is ended below): the read never outwaits it.
  end.ready = started && ReadWithin(ready[0], &byte, kLimit);
  ::close(ready[0]);
  auto last = std::chrono::steady_clock::now();
  if (end.ready) {
    atReady();
    for (size_t i = 0; i < ends.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ::kill(child, ends[i]);
      last = std::chrono::steady_clock::now();
    }
  }
  while (::waitpid(child, &end.status, WNOHANG) == 0 && std::chrono::steady_clock::now() - last < kLimit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  end.took = std::chrono::steady_clock::now() - last;
  if (::kill(child, 0) == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &end.status, 0);
  }
  return end;
}

// Stop in a recovery onto a FAT volume while its file is written under the part name, then a way
// out within the stop's grace. The application waits for the stop to settle the file: the part is
// gone, the file is whole under its name or not there, and no folder the run made stays empty. A
// second SIGTERM while the quit waits ends the process at once, by that signal; a SIGHUP after the
// SIGTERM (a logout sends both) does not, nor does the first SIGTERM after a Quit.
TEST(QuitWaits, AWayOutInStopsGraceLeavesNoPartNorEmptyFolderOnFat) {
  enum class Way { quit, sigterm, sigtermThenSighup, quitThenSigterm, secondSigterm };
  const struct {
    const char* what;
    Way way;
  } cases[] = {
      {"Quit, answered without saving the scan", Way::quit}, {"SIGTERM", Way::sigterm},
      {"SIGTERM, then SIGHUP", Way::sigtermThenSighup},      {"Quit, then SIGTERM", Way::quitThenSigterm},
      {"SIGTERM, then SIGTERM again", Way::secondSigterm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MountedVolume fat(MountedVolume::Kind::Fusefat, 256);
    if (!fat.Skip().empty()) GTEST_SKIP() << fat.Skip();
    Scratch scratch;
    { std::ofstream(scratch.file("devices/disk.img")); }
    fs::resize_file(scratch.file("devices/disk.img"), kFileBytes);
    const std::string target = fat.Path() + "/restore";
    fs::create_directory(target);
    const std::string pidFile = scratch.file("service.pid");

    const int status = RunInChild([&] {
      RunApplication(scratch, [&](NSHomeWindowController& home, bool& quitTaken) {
        auto record = std::make_shared<NSDeepScanFileModel>();
        record->VolumeName = "disk.img";
        record->FileSize = kFileBytes;
        record->ReadBlockSize = 8 * 1024 * 1024;
        record->ScanBlockSize = 512;
        NSFileDataPtr file = NSFileData::CreateDeep(record, "/x");
        file->setFileName("whole.bin");
        auto& page = static_cast<NSScanFileView&>(*home.ScanFileView());
        NSRecvoeryFileWindow* recovery = page.RecvoeryFileWindow();
        // By type: the run makes a folder for the file's group.
        recovery->RecoveryFile({file}, QString::fromStdString(target), nullptr, ESaveTypeKind);
        // Held where the part is written and the file not yet named.
        if (!SpinUntil([&] { return FileBelow(target).has_value(); }, kLimit)) _exit(kNoPart);
        const std::vector<pid_t> service = ServiceProcessesOf(ServiceExecutable(), scratch.file("runtime"));
        if (service.size() != 1) _exit(kNoService);
        ::kill(service[0], SIGSTOP);
        std::ofstream(pidFile) << service[0];
        const std::optional<fs::path> part = FileBelow(target);
        if (!part || part->filename().string().front() != '.') _exit(kSavedTooSoon);
        recovery->StopRecoveryBtEvent();
        // The service writes on through the grace, unless it is held for the second signal.
        if (c.way != Way::secondSigterm) ::kill(service[0], SIGCONT);
        static AlertRecorder alerts;
        alerts.answers = {1001};  // quit without saving the scan record
        if (c.way == Way::quit || c.way == Way::quitThenSigterm) home.QuitApp();
        if (c.way == Way::quit) return;
        ::kill(::getpid(), SIGTERM);
        if (c.way == Way::sigterm || c.way == Way::quitThenSigterm) return;
        SpinUntil([&] { return quitTaken; }, kLimit);
        ::kill(::getpid(), c.way == Way::secondSigterm ? SIGTERM : SIGHUP);
      });
    });

    if (c.way == Way::secondSigterm) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
      EndLeftService(pidFile);
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EndLeftService(pidFile);
    for (const fs::directory_entry& entry : Below(target)) {
      if (entry.is_directory()) {
        EXPECT_FALSE(fs::is_empty(entry.path())) << entry.path();
        continue;
      }
      EXPECT_EQ(entry.path().filename(), "whole.bin") << entry.path();
      EXPECT_EQ(entry.file_size(), static_cast<uintmax_t>(kFileBytes)) << entry.path();
    }
  }
}

// A found file of `bytes` bytes at `offset` of the device file, under `name`.
NSFileDataPtr DeepFile(const std::string& name, int64_t offset, int64_t bytes) {
  return DeepScanFile("disk.img", static_cast<uint64_t>(offset), static_cast<uint64_t>(bytes), name, 1024 * 1024);
}

// Quit during a recovery, then Cancel at the scan record's question: the recovery goes on with
// its service, and ends with its count and its end message as if nothing had been asked.
TEST(QuitWaits, ACancelAtTheRecordQuestionLeavesTheRecoveryRunningToItsEnd) {
  constexpr int kFiles = 40;
  constexpr int64_t kBytes = 2 * 1024 * 1024;
  Scratch scratch;
  { std::ofstream(scratch.file("devices/disk.img")); }
  fs::resize_file(scratch.file("devices/disk.img"), kFiles * kBytes);
  const std::string target = scratch.file("restore");
  fs::create_directory(target);
  const std::string pidFile = scratch.file("service.pid");
  const int status = RunInChild([&] {
    RunApplication(scratch, [&](NSHomeWindowController& home, bool&) {
      NSFileList files;
      for (int i = 0; i < kFiles; ++i) files.push_back(DeepFile("f" + std::to_string(i) + ".bin", i * kBytes, kBytes));
      auto& page = static_cast<NSScanFileView&>(*home.ScanFileView());
      NSRecvoeryFileWindow* recovery = page.RecvoeryFileWindow();
      std::optional<std::pair<int64_t, int64_t>> result;
      recovery->handlerFinished = [&result](int64_t saved, int64_t failed) { result = {saved, failed}; };
      recovery->RecoveryFile(files, QString::fromStdString(target), nullptr, ESaveTypeFolder);
      if (!SpinUntil([&] { return recovery->lSaveSuccessfulFileNum() > 0 || result; }, kLimit)) _exit(kNoPart);
      // Held while the questions are asked, so that the run is surely under way at them.
      const std::vector<pid_t> service = ServiceProcessesOf(ServiceExecutable(), scratch.file("runtime"));
      if (service.size() != 1) _exit(kNoService);
      ::kill(service[0], SIGSTOP);
      std::ofstream(pidFile) << service[0];
      SpinFor(std::chrono::milliseconds(100));
      if (result) _exit(kSavedTooSoon);
      AlertRecorder alerts;
      alerts.answers = {1000, 1002};  // quit, then cancel at the scan record's question
      home.QuitApp();
      if (alerts.keys != QStringList{"QuitStopsRecovery", "是否将扫描记录保存后并且退出程序"}) _exit(kUnexpectedAlert);
      if (!page.isRecovering()) _exit(kStoppedByCancel);
      ::kill(service[0], SIGCONT);
      if (!SpinUntil([&] { return result.has_value(); }, kLimit)) _exit(kStillRunning);
      if (result->first != kFiles || result->second != 0) _exit(kNotAllSaved);
      if (!SpinUntil([&] { return recovery->EndAlert() != nullptr; }, kLimit)) _exit(kNoEndShown);
      if (ServiceProcessesOf(ServiceExecutable(), scratch.file("runtime")) != service) _exit(kServiceReplaced);
      _exit(0);
    });
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EndLeftService(pidFile);
}

// Two SIGTERMs while the event loop is busy and has not taken up the first: the second ends the
// process within a second, by that signal, and the folders the run made and left empty go with
// it, the target folder it made among them; the folder of the file being written stays.
TEST(QuitWaits, ASecondSigtermEndsAtOnceAndLeavesNoEmptyFolder) {
  constexpr int64_t kFileBytes = 64LL * 1024 * 1024;
  Scratch scratch;
  { std::ofstream(scratch.file("devices/disk.img")); }
  fs::resize_file(scratch.file("devices/disk.img"), kFileBytes);
  const std::string restore = scratch.file("restore");
  fs::create_directory(restore);
  const std::string target = restore + "/st1";
  const std::string pidFile = scratch.file("service.pid");
  const SignalledEnd end = SignalBusyApplication(
      scratch,
      [&](NSHomeWindowController& home) {
        // By type: a folder for each file's group, made as the files are sent.
        NSFileList files;
        for (const char* name : {"a.jpg", "b.mp3", "c.doc", "d.zip"}) files.push_back(DeepFile(name, 0, kFileBytes));
        auto& page = static_cast<NSScanFileView&>(*home.ScanFileView());
        std::vector<std::string> made;
        recovery_paths::CheckFolder(target, &made);
        page.RecvoeryFileWindow()->RecoveryFile(files, QString::fromStdString(target), nullptr, ESaveTypeKind, made);
        // The first file's part is written, the others wait in their folders' absence of files.
        auto folders = [&] {
          int count = 0;
          for (const fs::directory_entry& entry : Below(target)) count += entry.is_directory() ? 1 : 0;
          return count;
        };
        if (!SpinUntil([&] { return FileBelow(target).has_value() && folders() == 8; }, kLimit)) _exit(kNoPart);
        const std::vector<pid_t> service = ServiceProcessesOf(ServiceExecutable(), scratch.file("runtime"));
        if (service.size() != 1) _exit(kNoService);
        ::kill(service[0], SIGSTOP);
        std::ofstream(pidFile) << service[0];
      },
      [] { return true; }, [] {}, {SIGTERM, SIGTERM});
  ASSERT_TRUE(end.ready) << end.status;
  EXPECT_LT(end.took, std::chrono::seconds(1));
  EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGTERM) << end.status;
  // Looked at while the service is still held: the part keeps its folder.
  ASSERT_TRUE(FileBelow(restore).has_value());
  for (const fs::directory_entry& entry : Below(restore)) {
    if (entry.is_directory()) {
      EXPECT_FALSE(fs::is_empty(entry.path())) << entry.path();
    }
  }
  EndLeftService(pidFile);
}

// An end that cannot wait while a save writes onto a FAT volume (its file under the part name),
// the save held reading its disk: no part is left. Two SIGTERMs end the application at once, which
// ends its service and removes the part; killed, the application leaves it to its service, which
// removes the part as it ends with it. The service, held by its disk, cannot end before the disk
// answers, and FUSE keeps a file removed while open under a hidden name until then: the part's
// name goes at once, the rest once the service has ended.
TEST(QuitWaits, AnEndThatCannotWaitLeavesNoPartOnFat) {
  constexpr uint64_t kFileBytes = 64ULL * 1024 * 1024;
  const struct {
    const char* what;
    std::vector<int> ends;
  } cases[] = {{"SIGTERM, then SIGTERM again", {SIGTERM, SIGTERM}}, {"SIGKILL", {SIGKILL}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MountedVolume fat(MountedVolume::Kind::Fusefat, 256);
    if (!fat.Skip().empty()) GTEST_SKIP() << fat.Skip();
    Scratch scratch;
    fs::remove(scratch.file("devices"));
    // Mounted once the child exists: its threads must not run at the fork.
    std::unique_ptr<HeldReadFs> devices;
    const auto mountDevices = [&] {
      devices = std::make_unique<HeldReadFs>(
          scratch.file("devices"), "disk.img", kFileBytes,
          [](uint64_t, char* into, size_t size) { std::memset(into, 0, size); }, kFileBytes / 16);
      return devices->Mounted();
    };
    const std::string target = fat.Path() + "/restore";
    const std::string pidFile = scratch.file("service.pid");
    const SignalledEnd end = SignalBusyApplication(
        scratch,
        [&](NSHomeWindowController& home) {
          std::vector<std::string> made;
          recovery_paths::CheckFolder(target, &made);
          auto& page = static_cast<NSScanFileView&>(*home.ScanFileView());
          page.RecvoeryFileWindow()->RecoveryFile({DeepFile("whole.bin", 0, static_cast<int64_t>(kFileBytes))},
                                                  QString::fromStdString(target), nullptr, ESaveTypeKind, made);
          if (!SpinUntil([&] { return FileBelow(target).has_value(); }, kLimit)) _exit(kNoPart);
          const std::vector<pid_t> service = ServiceProcessesOf(ServiceExecutable(), scratch.file("runtime"));
          if (service.size() != 1) _exit(kNoService);
          std::ofstream(pidFile) << service[0];
        },
        mountDevices,
        // The save waits for its disk with its part written so far.
        [&] { waitFor([&] { return devices->HeldReads() > 0; }, kLimit); }, c.ends);
    if (!devices->Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
    ASSERT_TRUE(end.ready) << end.status;
    EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == c.ends.back()) << end.status;
    // The file can never be whole: nothing of it may stay.
    const auto nothingBut = [&](const std::function<bool(const fs::directory_entry&)>& allowed) {
      for (const fs::directory_entry& entry : Below(fat.Path()))
        if (!entry.is_directory() && !allowed(entry)) return false;
      return true;
    };
    EXPECT_TRUE(waitFor(
        [&] {
          return nothingBut([](const fs::directory_entry& entry) {
            return entry.path().filename().string().rfind(".fuse_hidden", 0) == 0;
          });
        },
        kLimit));
    pid_t service = 0;
    std::ifstream(pidFile) >> service;
    devices->Release();
    EndLeftService(pidFile);
    if (service > 0) {
      EXPECT_TRUE(waitFor([service] { return ::kill(service, 0) != 0; }, kLimit));
    }
    EXPECT_TRUE(waitFor([&] { return nothingBut([](const fs::directory_entry&) { return false; }); }, kLimit));
  }
}

// SIGTERM while a scan record is written by hand through its temporary name: the export stops,
// its temporary file goes, and the record is whole or not there.
TEST(QuitWaits, SigtermDuringARecordSaveLeavesNoTemporaryFile) {
  Scratch scratch;
  const std::string folder = scratch.file("records");
  const std::string path = folder + "/scan.dat";
  const int status = RunInChild([&] {
    RunApplication(scratch, [&](NSHomeWindowController&, bool&) {
      // The save ends unasked for only by a failure or before the signal: its alert would wait for
      // an answer, so the child ends, saying why.
      NSIOScanFileRecordWindow::CurrentAlertPresenter() = [](const NSAlertContent& content, bool, QWidget*,
                                                             std::function<void(int)>) {
        std::fprintf(stderr, "alert: %s\n", content.informativeText.toStdString().c_str());
        _exit(kUnexpectedAlert);
      };
      diskarbitration::DADescription description;
      description[diskarbitration::kDAMediaBSDName] = std::string("sdc1");
      description[diskarbitration::kDAVolumeKind] = std::string("msdos");
      description[diskarbitration::kDAVolumeName] = std::string("CARD");
      description[diskarbitration::kDAMediaSize] = int64_t{4000000000};
      ScanRecordExportRequest request;
      request.disk = NSDiskModel::Create(description);
      request.scanMode = EScanModeDeleted;
      request.path = path;
      request.scanFileType = {"IMAGE"};
      // Long enough a list that the signal comes while it is written.
      for (int i = 0; i < 300000; ++i) {
        auto deleted = std::make_shared<NSDeletedFileModel>();
        deleted->FileName = "photo" + std::to_string(i) + ".jpg";
        deleted->Path = "/DCIM";
        deleted->WriteTime = "2024-01-02 03:04:05";
        deleted->FileSize = 4096;
        request.files.push_back(NSFileData::CreateDelete(deleted));
      }
      NSIOScanFileRecordWindow::shareInstance().SaveScanFileInfo(std::move(request));
      const auto temporary = [&] {
        for (const auto& entry : fs::directory_iterator(folder))
          if (entry.path().filename().string().rfind("scan.dat.", 0) == 0) return true;
        return false;
      };
      if (!SpinUntil(temporary, kLimit)) _exit(kNoRecordFile);
      ::kill(::getpid(), SIGTERM);
    });
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_EQ(entry.path(), path) << "left behind";
    ScanRecordHeader header;
    EXPECT_TRUE(ScanRecordReader(path).ReadHeader(header, true));
  }
}

}  // namespace
