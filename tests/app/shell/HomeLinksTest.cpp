// Root acting for an ordinary user meets whatever that user planted in the home: a link at any step
// to the application's files there, pointing into another user's private home, must not make root
// read, log, change or remove anything of that other user. What root leaves alone it says in its
// log, and the run goes on with defaults.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "Configuration.h"
#include "FolderOfItsOwn.h"
#include "CrashReporter.h"
#include "HomeFiles.h"
#include "NSTools.h"
#include "ShellTestSupport.h"
#include "StandardPaths.h"
#include "UserDefaults.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kUser = 61061;   // the desktop user, who plants the links
constexpr uid_t kOther = 61062;  // another user with a private home
constexpr char kSecret[] = "SECRET-OF-THE-OTHER-USER";

std::string PlistWith(const std::string& key, const std::string& value) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>" + key + "</key><string>" +
         value + "</string></dict></plist>\n";
}

// The application's files in a home, as a user's earlier runs leave them.
void FillHome(const std::string& home, uid_t owner, const std::string& mark) {
  WriteText(home + "/.config/Mirendale/MirendaleRecovery.plist", PlistWith("Mark", mark));
  WriteText(home + "/.cache/Mirendale/CrashReporter/pending.crashrecord",
            "MirendaleCrashRecord 1\nTimestamp: 1\nProcess: " + mark + "\nSignal: SIGSEGV\nBacktrace:\n");
  WriteText(home + "/.cache/Mirendale/UserInfo.plist", PlistWith("isScanOtherType", mark));
  WriteText(home + "/.cache/Mirendale/MirendaleRecovery/Partner.plist", PlistWith("Partner", mark));
  WriteText(home + "/.cache/Mirendale/.Preview/copy/.photo.jpg", mark);
  (void)!::lchown(home.c_str(), owner, owner);
  ::chmod(home.c_str(), 0700);
  for (const auto& entry : fs::recursive_directory_iterator(home)) {
    (void)!::lchown(entry.path().c_str(), owner, owner);
    ::chmod(entry.path().c_str(), entry.is_directory() ? 0700 : 0600);
  }
}

// Every entry below a folder with what identifies its state.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    std::string state = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + " " +
                        std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
    if (S_ISREG(info.st_mode)) state += " " + FileContents(entry.path().string());
    entries[entry.path().string()] = state;
  }
  return entries;
}

// A password database that knows both users, seen by this process alone.
bool UseUsers(const std::string& scratch, const std::string& userHome, const std::string& otherHome) {
  std::string table = FileContents("/etc/passwd");
  table += "mirendale-user:x:" + std::to_string(kUser) + ":" + std::to_string(kUser) + "::" + userHome + ":/bin/sh\n";
  table +=
      "mirendale-other:x:" + std::to_string(kOther) + ":" + std::to_string(kOther) + "::" + otherHome + ":/bin/sh\n";
  const std::string passwd = scratch + "/passwd";
  WriteText(passwd, table);
  // Root's own folders, where its run keeps and removes its own files, of this process alone too.
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) == 0 &&
         MountFolderOfItsOwn("/var/cache/Mirendale", "mode=0700") && MountFolderOfItsOwn("/run/Mirendale", "mode=0700");
}

struct Planted {
  const char* name;
  const char* at;  // below the user's home, pointing at the same place in the other's; "" plants nothing
  // What the other user's folder is made to be in place of a link: "" a link, "owner" a folder of
  // the other user, "writable" a folder of the user's that others may write into.
  const char* kind = "";
};

void PrintTo(const Planted& planted, std::ostream* out) { *out << planted.name; }

class HomeLinks : public testing::TestWithParam<Planted> {};

// Root's work in the user's home at a start and an exit, and a crash; answers what went wrong.
std::string RunAsRootForTheUser(const std::string& scratch, const Planted& planted) {
  const std::string userHome = scratch + "/user";
  const std::string otherHome = scratch + "/other";
  FillHome(otherHome, kOther, kSecret);
  FillHome(userHome, kUser, "own");
  ::chmod(userHome.c_str(), 0755);
  const std::string at = planted.at;
  if (!at.empty()) {
    fs::remove_all(userHome + "/" + at);
    if (std::string(planted.kind) == "writable") {
      fs::create_directories(userHome + "/" + at);
      ::chmod((userHome + "/" + at).c_str(), 0777);
      (void)!::lchown((userHome + "/" + at).c_str(), kUser, kUser);
    } else if (std::string(planted.kind) == "owner") {
      fs::copy(otherHome + "/" + at, userHome + "/" + at, fs::copy_options::recursive);
      for (const auto& entry : fs::recursive_directory_iterator(userHome + "/" + at))
        (void)!::lchown(entry.path().c_str(), kOther, kOther);
      (void)!::lchown((userHome + "/" + at).c_str(), kOther, kOther);
    } else {
      ::symlink((otherHome + "/" + at).c_str(), (userHome + "/" + at).c_str());
      (void)!::lchown((userHome + "/" + at).c_str(), kUser, kUser);
    }
  }
  const auto before = Snapshot(otherHome);
  const std::string log = scratch + "/root.log";

  const int status = RunInChild([&] {
    if (!UseUsers(scratch, userHome, otherHome)) ::_exit(3);
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(4);
    for (const char* variable : {"SUDO_UID", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
      ::unsetenv(variable);
    ::setenv("PKEXEC_UID", std::to_string(kUser).c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (scratch + "/runtime").c_str(), 1);
    // A crash writes its record through the same walk.
    const pid_t crashing = ::fork();
    if (crashing == 0) {
      CrashReporter reporter(foundation::CacheFolder() + "/CrashReporter");
      std::string error;
      if (!reporter.enableCrashReporter("test", error)) ::_exit(5);
      ::raise(SIGSEGV);
      ::_exit(6);
    }
    ::waitpid(crashing, nullptr, 0);

    foundation::NSUserDefaults defaults(foundation::ConfigFolder() + "/MirendaleRecovery.plist");
    const std::string mark = defaults.stringForKey("Mark").value_or("");
    if (mark != (at.empty() || at.find(".config") == std::string::npos ? "own" : "")) ::_exit(10);
    defaults.setString("Changed", "yes");

    ConfigurationSources sources;
    sources.defaults = &defaults;
    sources.cacheFolder = foundation::CacheFolder();
    const Configuration configuration(sources);
    if (configuration.Partner() == kSecret) ::_exit(11);

    CrashReporter reporter(foundation::CacheFolder() + "/CrashReporter");
    std::string error;
    if (reporter.hasPendingCrashReport()) {
      const auto record = reporter.loadPendingCrashReport(error);
      if (record && record->find(kSecret) != std::string::npos) ::_exit(12);
    }
    reporter.purgePendingCrashReport();

    if (foundation::CreateFolderForDesktopUser(foundation::CacheFolder() + "/.Preview/new") && !at.empty() &&
        at.find(".config") == std::string::npos && at.find("CrashReporter") == std::string::npos)
      ::_exit(13);
    NSTools::shareInstance().DeletePreviewCachePath();
    ::_exit(0);
  });
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the root run failed: " + std::to_string(status);

  std::string faults;
  if (Snapshot(otherHome) != before) faults += "the other user's home changed\n";
  const std::string written = FileContents(log);
  if (written.find(kSecret) != std::string::npos) faults += "the log holds the other user's data\n";
  if (!at.empty() && written.find("Left alone as root: " + userHome) == std::string::npos)
    faults += "no log line says what was left alone:\n" + written;
  if (at.empty() && written.find("Left alone") != std::string::npos) faults += "the user's own files refused\n";
  return faults;
}

TEST_P(HomeLinks, NothingOfAnotherUserIsReadChangedOrRemoved) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting for another user needs root";
  TemporaryFolder scratch;
  ::chmod(scratch.path().c_str(), 0755);
  EXPECT_EQ(RunAsRootForTheUser(scratch.path(), GetParam()), "");
}

INSTANTIATE_TEST_SUITE_P(
    AtEachStep, HomeLinks,
    testing::Values(Planted{"Nothing", ""}, Planted{"CacheLink", ".cache"},
                    Planted{"CacheFolderLink", ".cache/Mirendale"},
                    Planted{"CrashFolderLink", ".cache/Mirendale/CrashReporter"},
                    Planted{"CrashRecordLink", ".cache/Mirendale/CrashReporter/pending.crashrecord"},
                    Planted{"PreviewLink", ".cache/Mirendale/.Preview"}, Planted{"ConfigLink", ".config"},
                    Planted{"ConfigFolderLink", ".config/Mirendale"},
                    Planted{"SettingsLink", ".config/Mirendale/MirendaleRecovery.plist"},
                    Planted{"CacheFolderOfTheOtherUser", ".cache/Mirendale", "owner"},
                    Planted{"CacheFolderOthersMayWriteInto", ".cache/Mirendale", "writable"}),
    [](const testing::TestParamInfo<Planted>& info) { return std::string(info.param.name); });

// What root logs carries what the user's files held: only root reads its logs.
TEST(RootLogs, TheFolderAndItsFilesAreRootsAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "root's log folder needs root";
  TemporaryFolder scratch;
  const std::string logs = scratch.file("var/log/Mirendale");
  ASSERT_TRUE(fs::create_directories(logs));
  ::chmod(logs.c_str(), 0755);
  ASSERT_TRUE(foundation::CreateLogFolder(logs));
  struct stat info {};
  ASSERT_EQ(::stat(logs.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "a folder an earlier run left open is closed";
  ASSERT_TRUE(foundation::CreateLogFolder(scratch.file("fresh/Mirendale")));
  ASSERT_EQ(::stat(scratch.file("fresh/Mirendale").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
