// scratchwatch <folder>...: as root, prints a line for every entry made right in one of the
// folders until SIGTERM or SIGINT: the maker's session, whether its environment holds
// $MIRENDALE_TEST_RUN (1 or 0), the maker as "<pid>:<name>", and the entry's path. A maker
// already gone is not named (session -1, name "?"). Prints "ready" once it watches, so the run it watches starts only then.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "OwnChildren.h"
#include "ProcText.h"

namespace {

// The session of the process (field 6 of its stat line, after the name in parentheses); -1 when gone.
long SessionOf(pid_t pid) {
  const std::string stat = ProcText("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  char state = 0;
  long parent = 0, group = 0, session = -1;
  if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld %ld", &state, &parent, &group, &session) != 4) return -1;
  return session;
}

// "<pid>:<name>", the name without blanks, so that the line still splits at blanks.
std::string MakerOf(pid_t pid) {
  std::string name = ProgramOf(pid);
  if (name.empty()) name = "?";
  for (char& c : name)
    if (c == ' ' || c == '\t') c = '_';
  return std::to_string(pid) + ":" + name;
}

bool CarriesMark(pid_t pid, const std::string& mark) {
  if (mark.empty()) return false;
  const std::string environment = ProcText("/proc/" + std::to_string(pid) + "/environ");
  const std::string entry = "MIRENDALE_TEST_RUN=" + mark;
  for (size_t from = 0; from < environment.size();) {
    const size_t end = environment.find('\0', from);
    const size_t length = (end == std::string::npos ? environment.size() : end) - from;
    if (environment.compare(from, length, entry) == 0) return true;
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage (as root): scratchwatch <folder>...\n");
    return 2;
  }
  const char* markValue = std::getenv("MIRENDALE_TEST_RUN");
  const std::string mark = markValue != nullptr ? markValue : "";
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  std::vector<pollfd> watched;
  std::vector<std::string> folders;
  watched.push_back({::signalfd(-1, &ending, SFD_CLOEXEC), POLLIN, 0});
  for (int i = 1; i < argc; ++i) {
    // One group a folder: an event then says by its group which folder it came from.
    const int group = ::fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_REPORT_DFID_NAME, O_RDONLY | O_CLOEXEC);
    if (group < 0 || ::fanotify_mark(group, FAN_MARK_ADD, FAN_CREATE | FAN_ONDIR, AT_FDCWD, argv[i]) != 0) {
      std::fprintf(stderr, "scratchwatch: cannot watch %s: %s\n", argv[i], std::strerror(errno));
      return 1;
    }
    watched.push_back({group, POLLIN, 0});
    folders.push_back(argv[i]);
  }
  std::printf("ready\n");
  std::fflush(stdout);
  alignas(fanotify_event_metadata) char buffer[65536];
  for (;;) {
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (watched[0].revents != 0) return 0;
    for (size_t i = 1; i < watched.size(); ++i) {
      if ((watched[i].revents & POLLIN) == 0) continue;
      const ssize_t got = ::read(watched[i].fd, buffer, sizeof buffer);
      if (got <= 0) continue;
      ssize_t left = got;
      for (auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer); FAN_EVENT_OK(event, left);
           event = FAN_EVENT_NEXT(event, left)) {
        if (event->vers != FANOTIFY_METADATA_VERSION ||
            event->event_len < sizeof *event + sizeof(fanotify_event_info_fid))
          continue;
        const auto* info = reinterpret_cast<const fanotify_event_info_fid*>(event + 1);
        if (info->hdr.info_type != FAN_EVENT_INFO_TYPE_DFID_NAME) continue;
        const auto* handle = reinterpret_cast<const file_handle*>(info->handle);
        const char* name = reinterpret_cast<const char*>(handle->f_handle + handle->handle_bytes);
        const char* end = reinterpret_cast<const char*>(event) + event->event_len;
        if (name >= end || std::memchr(name, '\0', static_cast<size_t>(end - name)) == nullptr) continue;
        const pid_t maker = event->pid;
        std::printf("%ld %d %s %s/%s\n", SessionOf(maker), CarriesMark(maker, mark) ? 1 : 0, MakerOf(maker).c_str(),
                    folders[i - 1].c_str(), name);
      }
      std::fflush(stdout);
    }
  }
}
