#pragma once
// A real sound output of a test's own: a PulseAudio server with one null sink, started in a
// runtime folder of its own and reached through PULSE_SERVER, so that a player opens, feeds and
// closes a real sink where the machine has no sound card. Start it before anything in the process
// asks Qt for its audio devices (Qt looks for the server once). The server dies with the test.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../platform/foundation/ScopedEnvironment.h"
#include "../platform/foundation/TemporaryFolder.h"

class NullSoundOutput {
 public:
  NullSoundOutput() {
    const std::string socketPath = m_Folder.file("native");
    const std::vector<std::string> arguments = {
        "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no", "--disable-shm=yes",
        "--load=module-null-sink",
        // Anonymous: the test reaches it without a cookie in a home folder.
        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socketPath};
    const std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "HOME=" + m_Folder.path(),
                                                  "XDG_RUNTIME_DIR=" + m_Folder.path(),
                                                  "XDG_CONFIG_HOME=" + m_Folder.path()};
    std::vector<char*> argv, envp;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int log = ::open(m_Folder.file("log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const pid_t parent = ::getpid();
    m_Pid = ::fork();
    if (m_Pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      if (log >= 0) {
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
      }
      ::execvpe("pulseaudio", argv.data(), envp.data());
      ::_exit(127);
    }
    if (log >= 0) ::close(log);
    if (m_Pid < 0) return;
    // Ready once its socket takes a connection; the sink is loaded before the socket.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!m_Ready && std::chrono::steady_clock::now() < deadline && ::waitpid(m_Pid, nullptr, WNOHANG) == 0) {
      m_Ready = Reaches(socketPath);
      if (!m_Ready) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (m_Ready) m_Environment.set("PULSE_SERVER", "unix:" + socketPath);
  }
  ~NullSoundOutput() {
    if (m_Pid <= 0) return;
    ::kill(m_Pid, SIGKILL);
    ::waitpid(m_Pid, nullptr, 0);
  }
  NullSoundOutput(const NullSoundOutput&) = delete;
  NullSoundOutput& operator=(const NullSoundOutput&) = delete;

  bool Ready() const { return m_Ready; }
  // What the server said, for a failure's message.
  std::string Log() const { return FileContents(m_Folder.file("log")); }

 private:
  static bool Reaches(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool reached = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return reached;
  }

  TemporaryFolder m_Folder;
  ScopedEnvironment m_Environment;
  pid_t m_Pid = -1;
  bool m_Ready = false;
};
