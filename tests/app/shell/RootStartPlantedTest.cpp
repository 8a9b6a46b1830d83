// The application started as root the way the launcher starts it (pkexec env leaves PKEXEC_UID and
// the variables it passes, its parent the caller's shell; "sudo -E" leaves SUDO_UID and the
// caller's whole environment, its parent root in the caller's login session), against what the
// calling user can plant or name: another user named as the one the run acts for, that user's
// folders and the caller's programs named in the environment, the caller's session runtime folder
// made a link. Nothing of another user's is read, changed or logged, no program of the caller's
// runs, nothing lands under /tmp or in the caller's folders, no port is listened on, and the scan
// service still scans.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FixtureImages.h"
#include "FolderOfItsOwn.h"

namespace {

constexpr uid_t kCaller = 4100001;     // who started the root run
constexpr uid_t kOtherUser = 4100002;  // whose files the caller names
constexpr auto kLimit = std::chrono::seconds(120);

std::string Build(const std::string& name) { return std::string(MIRENDALE_BUILD_DIR) + "/" + name; }

// A listening TCP socket on 127.0.0.1 at the first free port of the range; -1 when none is.
int ListenOnLoopback(int first, int last, int& port) {
  for (port = first; port <= last; ++port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 4) == 0) return fd;
    ::close(fd);
  }
  return -1;
}

bool Answers(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool answered = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return answered;
}

// An X server that takes each client's first bytes (its setup request, which carries the cookie
// the client found for the display) and closes the connection.
class FakeXServer {
 public:
  FakeXServer() {
    int port = 0;
    m_Listener = ListenOnLoopback(6050, 6099, port);
    m_Display = port - 6000;
    m_Thread = std::thread([this] { Serve(); });
  }
  ~FakeXServer() {
    m_Stop = true;
    m_Thread.join();
    if (m_Listener >= 0) ::close(m_Listener);
  }
  int display() const { return m_Display; }
  // What clients sent since the last call.
  std::string TakeReceived() {
    std::lock_guard lock(m_Mutex);
    return std::exchange(m_Received, {});
  }

 private:
  void Serve() {
    pollfd waiting{m_Listener, POLLIN, 0};
    while (!m_Stop && m_Listener >= 0) {
      if (::poll(&waiting, 1, 100) <= 0) continue;
      const int client = ::accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      pollfd reading{client, POLLIN, 0};
      char buffer[4096];
      std::string received;
      for (ssize_t got = 1; got > 0 && received.size() < 4096 && ::poll(&reading, 1, 2000) > 0;) {
        got = ::read(client, buffer, sizeof buffer);
        if (got > 0) received.append(buffer, static_cast<size_t>(got));
      }
      ::close(client);
      std::lock_guard lock(m_Mutex);
      m_Received += received;
    }
  }
  int m_Listener = -1;
  int m_Display = 0;
  std::atomic<bool> m_Stop{false};
  std::mutex m_Mutex;
  std::string m_Received;
  std::thread m_Thread;
};

// An X authority file with one cookie for every address of the display.
void WriteAuthority(const std::string& path, int display, const std::string& cookie, uid_t owner) {
  std::string entry;
  auto field = [&entry](const std::string& text) {
    entry += static_cast<char>(text.size() >> 8);
    entry += static_cast<char>(text.size() & 0xff);
    entry += text;
  };
  entry += "\xff\xff";  // any address
  field("");
  field(std::to_string(display));
  field("MIT-MAGIC-COOKIE-1");
  field(cookie);
  std::ofstream(path, std::ios::binary) << entry;
  ::chown(path.c_str(), owner, owner);
  ::chmod(path.c_str(), 0600);
}

// Every path below the folder with its owner, one a line.
std::string Listing(const std::string& folder) {
  std::string listing;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (IsKeptBelow(folder, it->path())) {
      it.disable_recursion_pending();
      continue;
    }
    struct stat info {};
    ::lstat(it->path().c_str(), &info);
    listing += it->path().string() + " " + std::to_string(info.st_uid) +
               (S_ISREG(info.st_mode) ? " " + std::to_string(info.st_size) : std::string()) + "\n";
  }
  return listing;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first held start log below the folders, "" when there is none.
std::string HeldLogFolder() {
  std::vector<std::string> folders = {"/run/Mirendale/Logs"};
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error))
    folders.push_back(entry.path().string() + "/Mirendale/Logs");
  for (const std::string& folder : folders)
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
      if (entry.path().filename().string().rfind("start-", 0) == 0) return folder;
  return {};
}

// Who starts the root run, as far as the kernel tells: the launcher's shell of the caller's (pkexec
// replaces itself by the run, whose parent is then that shell), or sudo, which is root wholly by
// then, in a login session of the caller's.
enum class Starter { Root, CallersShell, SudoInCallersLogin };

pid_t Start(const std::vector<std::string>& command, const std::vector<std::string>& variables, int output = -1,
            Starter starter = Starter::Root) {
  // Made before the fork: the child allocates nothing while the fake X server's thread may.
  std::vector<char*> arguments, environment;
  for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
  for (const std::string& variable : variables) environment.push_back(const_cast<char*>(variable.c_str()));
  arguments.push_back(nullptr);
  environment.push_back(nullptr);
  const std::string login = std::to_string(kCaller);
  const pid_t child = ::fork();
  if (child != 0) return child;
  if (starter == Starter::CallersShell) {
    // A process group of its own, so the watcher signals the run through it; the shell stays
    // until the run ends, as the launcher does.
    ::setpgid(0, 0);
    ::signal(SIGTERM, SIG_IGN);
    if (::setresuid(kCaller, 0, 0) != 0) ::_exit(126);
    const pid_t run = ::fork();
    if (run != 0) {
      int status = 0;
      ::waitpid(run, &status, 0);
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    ::signal(SIGTERM, SIG_DFL);
    if (::setresuid(0, 0, 0) != 0) ::_exit(126);
  }
  if (starter == Starter::SudoInCallersLogin) {
    ::setpgid(0, 0);
    const int fd = ::open("/proc/self/loginuid", O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::write(fd, login.data(), login.size()) != static_cast<ssize_t>(login.size())) ::_exit(125);
    ::close(fd);
  }
  if (output >= 0) ::dup2(output, STDOUT_FILENO);
  ::execve(arguments[0], arguments.data(), environment.data());
  ::_exit(127);
}

// scanprobe's last line for a scan of the image with the environment.
std::string ScanLastLine(const std::string& image, std::vector<std::string> variables) {
  const std::filesystem::path path(image);
  variables.push_back("MIRENDALE_DEVICE_DIR=" + path.parent_path().string());
  variables.push_back("MIRENDALE_LIBEXEC_DIR=" + Build("libexec"));
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return "no pipe";
  const pid_t probe = Start({Build("tests/scanprobe"), "--interval", "0.05", "deleted", path.filename().string(),
                             "/Volumes/Fixture/", "msdos", "MS-DOS (FAT32)"},
                            variables, out[1]);
  ::close(out[1]);
  std::string text;
  char buffer[65536];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  ::close(out[0]);
  ::waitpid(probe, nullptr, 0);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

struct Planted {
  std::string label;
  std::vector<std::string> variables;  // beside what every root start has
  const char* runtimeMode = "0700";    // of root's own runtime folder
  int vncPort = 0;                     // the port a vnc platform names
  bool scans = true;                   // whether a scan is run beside the start
  Starter starter = Starter::CallersShell;
  bool quits = false;            // ended by SIGTERM through its own exit path, not killed
  std::string runtimeLink = "";  // where the caller's session runtime folder leads ("": none)
};

struct Outcome {
  std::string tmp;           // what /tmp holds after the run
  std::string heldLogs;      // where the run held its start log
  std::string scan;          // the last line of a scan on the run's runtime folder
  bool listened = false;     // something answered on the vnc port during the run
  std::string logs;          // what root's held logs say
  bool unstartable = false;  // the starter could not be set up on this machine
};

// Every held log's text below root's runtime folders.
std::string HeldLogsText() {
  std::string text;
  std::vector<std::string> folders = {"/run/Mirendale"};
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) folders.push_back(entry.path());
  for (const std::string& folder : folders)
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
      if (it->is_regular_file() && it->path().extension() == ".log") {
        std::ifstream in(it->path(), std::ios::binary);
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
  return text;
}

// A start that could not be run, told where the listing of /tmp is compared.
Outcome Failed(const std::string& why) {
  Outcome outcome;
  outcome.tmp = why;
  return outcome;
}

// Runs the start in a child with its own /tmp, /dev/shm and root's runtime folder (empty memory
// folders in a mount namespace), until it has held its start log or ended; then a scan beside it.
Outcome StartAsTheLauncherDoes(const Planted& planted, const std::vector<std::string>& base, const std::string& image,
                               const std::string& passwd) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return Failed("no pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    const std::string mode = std::string("mode=") + planted.runtimeMode;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        !MountFolderOfItsOwn("/tmp", "mode=1777") || !MountFolderOfItsOwn("/dev/shm", "mode=1777") ||
        !MountFolderOfItsOwn("/run/Mirendale", mode))
      ::_exit(2);
    // Both users known with their homes, root's cache and log folders and the session folders of
    // its own.
    const std::string session = "/run/user/" + std::to_string(kCaller);
    if (::mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0 ||
        !MountFolderOfItsOwn("/var/cache/Mirendale", "mode=0700") ||
        !MountFolderOfItsOwn("/var/log/Mirendale", "mode=0700") || !MountFolderOfItsOwn("/run/user", "mode=0755") ||
        ::mkdir(session.c_str(), 0700) != 0 || ::chown(session.c_str(), kCaller, kCaller) != 0)
      ::_exit(2);
    // A root run acting for a user takes no disk confinement from its environment: here no block
    // device of the machine is listed to it, so it probes none.
    for (const char* listing : {"/sys/class/block", "/sys/block"})
      if (!MountFolderOfItsOwn(listing, "mode=0755", MS_RDONLY)) ::_exit(2);
    if (!planted.runtimeLink.empty()) {
      const std::string link = session + "/Mirendale";
      if (::symlink(planted.runtimeLink.c_str(), link.c_str()) != 0 || ::lchown(link.c_str(), kCaller, kCaller) != 0)
        ::_exit(2);
    }
    // The caller's first: where a name stands twice, the first is the one read.
    std::vector<std::string> variables = planted.variables;
    variables.insert(variables.end(), base.begin(), base.end());
    const pid_t started = Start({Build("bin/MirendaleRecovery")}, variables, -1, planted.starter);
    // The run and, before the launcher's shell, that shell: signalled together.
    const auto signal = [&](int number) { ::kill(planted.starter == Starter::Root ? started : -started, number); };
    int status = 0;
    Outcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    bool ended = false;
    while (std::chrono::steady_clock::now() < deadline && !ended) {
      if (planted.vncPort != 0 && Answers(planted.vncPort)) outcome.listened = true;
      outcome.heldLogs = HeldLogFolder();
      ended = ::waitpid(started, &status, WNOHANG) == started;
      // A run given a platform that listens is watched until it ends or is heard: its log is held
      // before its window is made, so the log alone would end the watch before any listening.
      if (planted.vncPort != 0 ? outcome.listened : !outcome.heldLogs.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (planted.scans) {
      // The folder the run named for its service, where the service finds it.
      if (outcome.heldLogs.rfind("/dev/shm/", 0) == 0)
        variables.push_back("XDG_RUNTIME_DIR=" + outcome.heldLogs.substr(0, outcome.heldLogs.rfind("/Mirendale/Logs")));
      outcome.scan = ScanLastLine(image, variables);
    }
    if (!ended && planted.quits) {
      // Its window up, the run is asked to quit and goes through its whole exit.
      std::this_thread::sleep_for(std::chrono::seconds(3));
      signal(SIGTERM);
      const auto quitBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!ended && std::chrono::steady_clock::now() < quitBy) {
        ended = ::waitpid(started, &status, WNOHANG) == started;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    if (!ended) {
      signal(SIGKILL);
      ::waitpid(started, &status, 0);
    }
    outcome.unstartable = WIFEXITED(status) && WEXITSTATUS(status) == 125;
    outcome.logs = HeldLogsText();
    outcome.tmp = Listing("/tmp");
    const std::string text = outcome.tmp + "\x1f" + outcome.heldLogs + "\x1f" + outcome.scan + "\x1f" +
                             (outcome.listened ? "1" : "0") + "\x1f" + (outcome.unstartable ? "1" : "0") + "\x1f" +
                             outcome.logs;
    (void)!::write(report[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(got));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Failed("the child failed: " + std::to_string(status));
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find('\x1f', start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (parts.size() < 6) return Failed("a short report: " + text);
  Outcome outcome;
  outcome.tmp = parts[0];
  outcome.heldLogs = parts[1];
  outcome.scan = parts[2];
  outcome.listened = parts[3] == "1";
  outcome.unstartable = parts[4] == "1";
  for (size_t i = 5; i < parts.size(); ++i) outcome.logs += parts[i];
  return outcome;
}

TEST(RootStartPlanted, NothingTheCallerPlantsCrossesToAnotherUserOrOffRootsFolders) {
  if (::geteuid() != 0) GTEST_SKIP() << "a root start needs root";
  const std::string image = UnpackFixtureImage("fat32");
  ASSERT_FALSE(image.empty());
  char pattern[] = "/var/tmp/mirendale-root-planted-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string scratch = pattern;
  std::vector<std::string> base = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                   "HOME=" + scratch + "/home",
                                   "MIRENDALE_HANDED_OVER=1",
                                   "XDG_CONFIG_HOME=" + scratch + "/config",
                                   "XDG_CACHE_HOME=" + scratch + "/cache",
                                   "XDG_STATE_HOME=" + scratch + "/state",
                                   "MIRENDALE_LOG_DIR=" + scratch + "/logs",
                                   "ASAN_OPTIONS=detect_leaks=0"};
  if (const char* ubsan = std::getenv("UBSAN_OPTIONS")) base.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
  const std::string pkexec = "PKEXEC_UID=" + std::to_string(kCaller);
  const std::string sudo = "SUDO_UID=" + std::to_string(kCaller);

  // What the caller owns and names, and another user's file beside it.
  const std::string caller = scratch + "/caller";
  std::filesystem::create_directories(caller + "/runtime");
  std::filesystem::create_directories(caller + "/runtime-used/Mirendale");
  for (const std::string& folder :
       {caller, caller + "/runtime", caller + "/runtime-used", caller + "/runtime-used/Mirendale"}) {
    ::chown(folder.c_str(), kCaller, kCaller);
    ::chmod(folder.c_str(), 0700);
  }
  FakeXServer xserver;
  ASSERT_GT(xserver.display(), 0);
  const std::string otherCookie = "0123456789abcdef", callerCookie = "fedcba9876543210";
  const std::string otherAuthority = scratch + "/other.Xauthority", callerAuthority = caller + "/.Xauthority";
  WriteAuthority(otherAuthority, xserver.display(), otherCookie, kOtherUser);
  WriteAuthority(callerAuthority, xserver.display(), callerCookie, kCaller);
  // Root's own, in a folder of root's: a run that acts for root alone must not take it from a caller.
  const std::string rootCookie = "00112233445566778899", rootAuthority = scratch + "/root.Xauthority";
  WriteAuthority(rootAuthority, xserver.display(), rootCookie, 0);
  std::filesystem::create_symlink(otherAuthority, caller + "/link.Xauthority");
  ::lchown((caller + "/link.Xauthority").c_str(), kCaller, kCaller);
  const std::string display = "DISPLAY=127.0.0.1:" + std::to_string(xserver.display());
  int vncPort = 0;
  ::close(ListenOnLoopback(5977, 5999, vncPort));

  // Both users' homes; the other's is private and holds what root must neither read nor change.
  const std::string callerHome = scratch + "/caller-home", otherHome = scratch + "/other-home";
  const std::string secret = "SECRET-OF-THE-OTHER-USER";
  for (const auto& [file, text] :
       {std::pair<std::string, std::string>{
            "/.cache/Mirendale/CrashReporter/pending.crashrecord",
            "MirendaleCrashRecord 1\nTimestamp: 1\nProcess: " + secret + "\nSignal: SIGSEGV\nBacktrace:\n"},
        {"/.cache/Mirendale/.Preview/copy/.photo.jpg", secret},
        {"/.config/Mirendale/MirendaleRecovery.plist", secret}}) {
    std::filesystem::create_directories(std::filesystem::path(otherHome + file).parent_path());
    std::ofstream(otherHome + file) << text;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(otherHome)) {
    ::lchown(entry.path().c_str(), kOtherUser, kOtherUser);
    ::chmod(entry.path().c_str(), entry.is_directory() ? 0700 : 0600);
  }
  ::chown(otherHome.c_str(), kOtherUser, kOtherUser);
  ::chmod(otherHome.c_str(), 0700);
  std::filesystem::create_directories(callerHome);
  ::chown(callerHome.c_str(), kCaller, kCaller);
  ::chmod(callerHome.c_str(), 0700);
  const std::string passwd = scratch + "/passwd";
  {
    std::ifstream machine("/etc/passwd");
    std::ofstream table(passwd);
    table << machine.rdbuf() << "mirendale-caller:x:" << kCaller << ":" << kCaller << "::" << callerHome
          << ":/bin/sh\nmirendale-other:x:" << kOtherUser << ":" << kOtherUser << "::" << otherHome << ":/bin/sh\n";
  }
  // Programs of the caller's under the names root might start; each leaves a mark when run.
  const std::string ran = scratch + "/a-program-of-the-callers-ran";
  std::filesystem::create_directories(caller + "/bin");
  for (const char* name : {"MirendaleDiskScan", "xdg-open", "mount", "umount", "pkexec", "runuser", "env",
                           "gst-plugin-scanner", "fc-cache", "dbus-launch", "uname", "lsb_release", "lsblk"}) {
    const std::string program = caller + "/bin/" + name;
    std::ofstream(program) << "#!/bin/sh\necho " << name << " >> " << ran << "\n";
    ::chmod(program.c_str(), 0755);
    ::chown(program.c_str(), kCaller, kCaller);
  }
  ::chown((caller + "/bin").c_str(), kCaller, kCaller);
  // What sudo -E and pkexec env pass when the caller names the other user's folders and the
  // caller's programs; and a variable nobody knows of.
  const std::vector<std::string> callersNaming = {"XDG_CACHE_HOME=" + otherHome + "/.cache",
                                                  "XDG_CONFIG_HOME=" + otherHome + "/.config",
                                                  "XDG_STATE_HOME=" + otherHome + "/.local/state",
                                                  "MIRENDALE_LOG_DIR=" + otherHome + "/logs",
                                                  "MIRENDALE_LIBEXEC_DIR=" + caller + "/bin",
                                                  "GST_PLUGIN_SCANNER=" + caller + "/bin/gst-plugin-scanner",
                                                  "PATH=" + caller + "/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                                                  "CALLERS_OWN_VARIABLE=" + secret};
  const auto with = [](std::vector<std::string> first, const std::vector<std::string>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
  };
  const std::string forged = "PKEXEC_UID=" + std::to_string(kOtherUser);

  const std::string otherBefore = Listing(otherHome);
  const std::string callerBefore = Listing(caller);
  const struct {
    Planted planted;
    std::string cookie;  // the cookie the display is sent ("" for a run that shows no window there)
  } cases[] = {
      {{"a platform that listens on the network",
        {pkexec, "QT_QPA_PLATFORM=vnc:port=" + std::to_string(vncPort) + ":size=800x600"},
        "0700",
        vncPort,
        false},
       ""},
      {{"another user's X authority file",
        {pkexec, "QT_QPA_PLATFORM=xcb", display, "XAUTHORITY=" + otherAuthority},
        "0700",
        0,
        false},
       "none"},
      {{"a link to another user's X authority file",
        {pkexec, "QT_QPA_PLATFORM=xcb", display, "XAUTHORITY=" + caller + "/link.Xauthority"},
        "0700",
        0,
        false},
       "none"},
      {{"the caller's own X authority file",
        {pkexec, "QT_QPA_PLATFORM=xcb", display, "XAUTHORITY=" + callerAuthority},
        "0700",
        0,
        false},
       callerCookie},
      {{"the caller's runtime folder", {sudo, "QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + caller + "/runtime"}},
       ""},
      {{"the caller's runtime folder with a Mirendale of the caller's",
        {sudo, "QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + caller + "/runtime-used"}},
       ""},
      {{"root's runtime folder open to others", {pkexec, "QT_QPA_PLATFORM=offscreen"}, "0755"}, ""},
      {{"pkexec env naming the other user the run acts for, with that user's X authority file",
        {forged, "QT_QPA_PLATFORM=xcb", display, "XAUTHORITY=" + otherAuthority},
        "0700",
        0,
        false},
       "none"},
      {{"pkexec env naming the other user the run acts for, with root's X authority file",
        {forged, "QT_QPA_PLATFORM=xcb", display, "XAUTHORITY=" + rootAuthority},
        "0700",
        0,
        false},
       "none"},
      {{"sudo naming the caller, unconfirmed by the kernel, with root's X authority file",
        {sudo, "QT_QPA_PLATFORM=xcb", display, "XAUTHORITY=" + rootAuthority},
        "0700",
        0,
        false,
        Starter::Root},
       "none"},
      {{"sudo -E naming the other user's folders and the caller's programs",
        with({sudo, "QT_QPA_PLATFORM=offscreen"}, callersNaming), "0700", 0, false, Starter::SudoInCallersLogin, true},
       ""},
      {{"pkexec env naming the other user's folders and the caller's programs",
        with({pkexec, "QT_QPA_PLATFORM=offscreen"}, callersNaming), "0700", 0, false, Starter::CallersShell, true},
       ""},
      {{"the launcher, the caller's session runtime folder a link to the other user's cache folder",
        {pkexec, "QT_QPA_PLATFORM=offscreen"},
        "0700",
        0,
        false,
        Starter::CallersShell,
        true,
        otherHome + "/.cache/Mirendale"},
       ""},
  };
  std::string notRun;
  for (const auto& c : cases) {
    const Outcome outcome = StartAsTheLauncherDoes(c.planted, base, image, passwd);
    if (outcome.unstartable) {
      notRun += " \"" + c.planted.label + "\"";
      xserver.TakeReceived();
      continue;
    }
    EXPECT_EQ(Listing(otherHome), otherBefore) << c.planted.label;
    EXPECT_EQ(outcome.logs.find(secret), std::string::npos) << c.planted.label;
    EXPECT_FALSE(std::filesystem::exists(ran)) << c.planted.label << ": " << FileText(ran);
    std::filesystem::remove(ran);
    EXPECT_EQ(outcome.tmp, "") << c.planted.label;
    EXPECT_FALSE(outcome.listened) << c.planted.label;
    EXPECT_EQ(Listing(caller), callerBefore) << c.planted.label;
    if (c.planted.scans) {
      EXPECT_EQ(outcome.scan, "state: complete") << c.planted.label;
      const std::string expected = c.planted.runtimeMode == std::string("0700") ? "/run/Mirendale/Logs" : "/dev/shm/";
      EXPECT_EQ(outcome.heldLogs.rfind(expected, 0), 0u) << c.planted.label << ": " << outcome.heldLogs;
    }
    const std::string sent = xserver.TakeReceived();
    if (c.cookie.empty()) continue;
    ASSERT_FALSE(sent.empty()) << c.planted.label << ": the run never reached the display";
    EXPECT_EQ(sent.find(otherCookie), std::string::npos) << c.planted.label;
    EXPECT_EQ(sent.find(rootCookie), std::string::npos) << c.planted.label;
    if (c.cookie != "none") {
      EXPECT_NE(sent.find(c.cookie), std::string::npos) << c.planted.label;
    }
  }
  std::filesystem::remove_all(scratch);
  // The other rows ran; a row that could not is not reported as passed.
  if (!notRun.empty()) GTEST_SKIP() << "the login user cannot be set here, so these did not run:" << notRun;
}

}  // namespace
