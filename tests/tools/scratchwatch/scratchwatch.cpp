// scratchwatch [--room <bytes>] --run <pid> <folder>...: as root, notes who makes each entry right
// in one of the folders (made there or moved in), for the test script's after-run check, until
// SIGTERM or SIGINT. The run is the process <pid> and every process it starts, followed from their
// forks (the proc connector): one that leaves the run's session and environment (a relaunch with
// setsid and a fresh environment) is still the run's, and one gone before its entry is read is
// told by where it began, never by being new. A live process carrying $MIRENDALE_TEST_RUN counts
// as the run's too. Lines:
//   ready                                  it watches: the run may start
//   made run|other <pid>:<name> <path>     an entry and its maker
//   started <pid> <start time> <name>      a program the run started, so that one still live is found
//   lost <why>                             events were lost: what the run left cannot be told from these
//   end                                    every event up to the signal was read
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "RunProcesses.h"

namespace {

std::string MakerOf(pid_t pid) { return std::to_string(pid) + ":" + NameOf(pid); }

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

// One fanotify group a folder: an event then says by its group which folder it came from.
struct Watched {
  int group;
  std::string folder;
};

struct Entry {
  pid_t maker;
  std::string path;
};

// Takes every entry the group has noted so far, made or moved in.
void ReadEntries(const Watched& watched, std::vector<Entry>& entries) {
  alignas(fanotify_event_metadata) char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(watched.group, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    // Events follow one another at any boundary: each part is copied out to be read.
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(fanotify_event_metadata)) <= got;) {
      fanotify_event_metadata event;
      std::memcpy(&event, buffer + at, sizeof event);
      if (event.event_len < sizeof event || event.event_len > static_cast<size_t>(got - at)) break;
      const char* record = buffer + at;
      const char* end = record + event.event_len;
      at += event.event_len;
      if (event.vers != FANOTIFY_METADATA_VERSION) continue;
      if ((event.mask & FAN_Q_OVERFLOW) != 0) {
        std::printf("lost entry events: the queue of %s overflowed\n", watched.folder.c_str());
        continue;
      }
      constexpr size_t kHandleAt = sizeof event + offsetof(fanotify_event_info_fid, handle);
      if (event.event_len < kHandleAt + offsetof(file_handle, f_handle)) continue;
      fanotify_event_info_header header;
      std::memcpy(&header, record + sizeof event, sizeof header);
      if (header.info_type != FAN_EVENT_INFO_TYPE_DFID_NAME) continue;
      unsigned int handleBytes = 0;
      std::memcpy(&handleBytes, record + kHandleAt + offsetof(file_handle, handle_bytes), sizeof handleBytes);
      if (handleBytes > event.event_len - kHandleAt - offsetof(file_handle, f_handle)) continue;
      const char* name = record + kHandleAt + offsetof(file_handle, f_handle) + handleBytes;
      if (name >= end || std::memchr(name, '\0', static_cast<size_t>(end - name)) == nullptr) continue;
      entries.push_back({event.pid, watched.folder + "/" + name});
    }
  }
}

// Notes who made each entry, made between `since` and `until`; the forks before it are taken in.
void NoteMakers(const std::vector<Entry>& entries, const RunProcesses& run, const std::string& mark, uint64_t since,
                uint64_t until) {
  for (const Entry& entry : entries) {
    const Maker maker = entry.maker > 0 ? run.Whose(entry.maker, since, until) : Maker::kOther;
    if (maker == Maker::kUnsure) {
      std::printf("lost process events: the number %d was taken again before its entry %s was read\n", entry.maker,
                  entry.path.c_str());
      continue;
    }
    const bool ofTheRun = maker == Maker::kRun || (entry.maker > 0 && CarriesMark(entry.maker, mark));
    std::printf("made %s %s %s\n", ofTheRun ? "run" : "other", MakerOf(entry.maker).c_str(), entry.path.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // --room: the bytes the kernel keeps of process reports between two reads (a test makes it small).
  int room = 64 << 20;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--room") == 0) {
    room = std::atoi(argv[2]);
    first = 3;
  }
  if (argc < first + 3 || std::strcmp(argv[first], "--run") != 0 || std::atoi(argv[first + 1]) <= 0 || room <= 0) {
    std::fprintf(stderr, "usage (as root): scratchwatch [--room <bytes>] --run <pid> <folder>...\n");
    return 2;
  }
  const char* markValue = std::getenv("MIRENDALE_TEST_RUN");
  const std::string mark = markValue != nullptr ? markValue : "";
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  RunProcesses run(std::atoi(argv[first + 1]));
  if (!run.Listen(room)) {
    std::fprintf(stderr, "scratchwatch: cannot follow the run's processes: %s\n", std::strerror(errno));
    return 1;
  }
  // No entry is seen before the folders are watched.
  uint64_t unreadSince = MonotonicNow();
  std::vector<Watched> watched;
  for (int i = first + 2; i < argc; ++i) {
    const int group =
        ::fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK | FAN_REPORT_DFID_NAME, O_RDONLY | O_CLOEXEC);
    if (group < 0 ||
        ::fanotify_mark(group, FAN_MARK_ADD, FAN_CREATE | FAN_MOVED_TO | FAN_ONDIR, AT_FDCWD, argv[i]) != 0) {
      std::fprintf(stderr, "scratchwatch: cannot watch %s: %s\n", argv[i], std::strerror(errno));
      return 1;
    }
    watched.push_back({group, argv[i]});
  }
  run.TakeThoseLive();
  std::vector<pollfd> waited = {{::signalfd(-1, &ending, SFD_CLOEXEC), POLLIN, 0}, {run.Descriptor(), POLLIN, 0}};
  for (const Watched& folder : watched) waited.push_back({folder.group, POLLIN, 0});
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    if (::poll(waited.data(), waited.size(), -1) < 0) {
      if (errno == EINTR) continue;
      std::printf("lost events: cannot wait for them: %s\n", std::strerror(errno));
      return 1;
    }
    // At the end, what was made before the signal is still read.
    const bool stopping = waited[0].revents != 0;
    // The entries first, then the forks: every maker's fork was reported before its entry.
    const uint64_t readFrom = MonotonicNow();
    std::vector<Entry> entries;
    for (const Watched& folder : watched) ReadEntries(folder, entries);
    const uint64_t readTo = MonotonicNow();
    if (!run.Follow()) std::printf("lost process events: the connector's queue overflowed\n");
    NoteMakers(entries, run, mark, unreadSince, readTo);
    // What is still to be read was made after this read began.
    unreadSince = readFrom;
    run.ForgetBefore(unreadSince);
    std::fflush(stdout);
    if (stopping) {
      std::printf("end\n");
      return 0;
    }
  }
}
