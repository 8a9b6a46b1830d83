/*
 * Finds the launcher among the resources and starts it so that it outlives this process. The
 * answer of WasHandedOver is passed to RelaunchTarget, which then does not even look for a
 * launcher. StartDetached forks twice and learns through a pipe whether the exec worked, so its
 * true result means the program has really been started, not just that a fork succeeded.
 */
#include "RootRelaunch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "AtomicFile.h"
#include "HandOverNote.h"
#include "PropertyList.h"

// The result of the removal is ignored; the fresh write alone decides the answer.
bool RootTest(const std::string& markerPath) {
  std::remove(markerPath.c_str());
  return foundation::WriteFileAtomically(markerPath, "root run");
}

bool IsSinglePathComponent(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::optional<std::string> RootLauncherPath(const std::string& resourceDir) {
  const std::string folder = resourceDir + "/" + kLauncherFolder;
  const auto info = foundation::ReadPropertyListFile(folder + "/Info.plist");
  if (!info || !info->isDictionary()) return std::nullopt;
  const foundation::PlistValue* name = info->find("CFBundleDisplayName");
  if (name == nullptr || name->asString() == nullptr || !IsSinglePathComponent(*name->asString())) return std::nullopt;
  const std::string path = folder + "/" + *name->asString();
  struct stat status {};
  // lstat does not follow links, so a symbolic link is refused here even when it leads to an
  // executable file.
  if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  if (access(path.c_str(), X_OK) != 0) return std::nullopt;
  return path;
}

std::optional<std::string> RelaunchTarget(const std::string& resourceDir, bool handedOver) {
  if (handedOver) return std::nullopt;
  return RootLauncherPath(resourceDir);
}

bool WasHandedOver() {
  const HandOverNote& note = TakenHandOverNote();
  return note.handedOver || note.unprivileged;
}

bool StartDetached(const std::string& path, const std::vector<std::string>& environment) {
  // Built before the fork: the child only calls what is safe after it.
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // The name keeps its "=": an added "A=1" replaces an inherited "A=0" but leaves "AB=0" alone.
    const std::string name = text.substr(0, text.find('=') + 1);
    bool replaced = false;
    for (const std::string& added : environment) replaced = replaced || added.rfind(name, 0) == 0;
    if (!replaced) entries.push_back(text);
  }
  entries.insert(entries.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  // These pointers lead into the strings of `entries`, which must not change or go away before the
  // exec.
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  const pid_t middle = fork();
  if (middle < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return false;
  }
  if (middle == 0) {
    close(pipeFds[0]);
    // The second fork makes the launcher an orphan once the middle process exits, so the system
    // reaps it and this process waits only for the short-lived middle one.
    const pid_t launcher = fork();
    if (launcher == 0) {
      setsid();
      // The launcher outlives this run: it keeps nothing of it open but its standard streams
      // (the report pipe stays until the exec, close-on-exec as everything else now is).
      close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
      char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
      execve(path.c_str(), argv, envp.data());
      // Tell the waiting parent that the program never started.
      const char failed = 1;
      (void)!write(pipeFds[1], &failed, 1);
      _exit(127);
    }
    _exit(launcher < 0 ? 1 : 0);
  }
  // The parent's own write end must be closed before the read, which would otherwise never see the
  // end of the pipe.
  close(pipeFds[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes on a successful exec; a byte means exec failed.
  char failed = 0;
  ssize_t got = 0;
  do {
    got = read(pipeFds[0], &failed, 1);
  } while (got < 0 && errno == EINTR);
  close(pipeFds[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}
