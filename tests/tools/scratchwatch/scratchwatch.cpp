// scratchwatch --run <pid> <folder>...: as root, notes who makes each entry right in one of the
// folders, for the test script's after-run check, until SIGTERM or SIGINT. The run is the process
// <pid> and every process it starts, followed from their forks (the proc connector): one that
// leaves the run's session and environment (a relaunch with setsid and a fresh environment) is
// still the run's, and one gone before its entry is read is told by where it began, never by
// being new. A live process carrying $MIRENDALE_TEST_RUN counts as the run's too. Lines:
//   ready                                  it watches: the run may start
//   made run|other <pid>:<name> <path>     an entry and its maker
//   started <pid> <start time> <name>      a program the run started, so that one still live is found
//   lost <why>                             events were lost: what the run left cannot be told from these
//   end                                    every event up to the signal was read
#include <fcntl.h>
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "OwnChildren.h"
#include "ProcText.h"

namespace {

// The fields of a stat line of /proc after the name in parentheses (state first); empty when gone.
std::vector<std::string> StatFields(pid_t pid) {
  const std::string stat = ProcText("/proc/" + std::to_string(pid) + "/stat");
  std::vector<std::string> fields;
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return fields;
  for (size_t from = close + 1; from < stat.size();) {
    const size_t start = stat.find_first_not_of(" \n", from);
    if (start == std::string::npos) break;
    const size_t end = stat.find_first_of(" \n", start);
    fields.push_back(stat.substr(start, end - start));
    if (end == std::string::npos) break;
    from = end;
  }
  return fields;
}

// The program's name without blanks, so that the line still splits at blanks; "?" when gone.
std::string NameOf(pid_t pid) {
  std::string name = ProgramOf(pid);
  if (name.empty()) name = "?";
  for (char& c : name)
    if (c == ' ' || c == '\t') c = '_';
  return name;
}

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

// The processes of the run, as they began: a process stays in it after it ends, until its number
// is taken by a fork outside the run.
class RunProcesses {
 public:
  explicit RunProcesses(pid_t root) : root_(root) {}

  // Listens to the proc connector; false (errno set) where the machine offers none.
  bool Listen() {
    socket_ = ::socket(PF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_CONNECTOR);
    if (socket_ < 0) return false;
    // Room for the forks of a busy machine between two reads.
    const int room = 32 << 20;
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = CN_IDX_PROC;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    alignas(nlmsghdr) char listen[NLMSG_LENGTH(sizeof(cn_msg) + sizeof(proc_cn_mcast_op))] = {};
    auto* header = reinterpret_cast<nlmsghdr*>(listen);
    header->nlmsg_len = sizeof listen;
    header->nlmsg_type = NLMSG_DONE;
    header->nlmsg_pid = static_cast<__u32>(::getpid());
    auto* message = static_cast<cn_msg*>(NLMSG_DATA(header));
    message->id.idx = CN_IDX_PROC;
    message->id.val = CN_VAL_PROC;
    message->len = sizeof(proc_cn_mcast_op);
    const proc_cn_mcast_op operation = PROC_CN_MCAST_LISTEN;
    std::memcpy(message->data, &operation, sizeof operation);
    return ::send(socket_, &listen, sizeof listen, 0) == static_cast<ssize_t>(sizeof listen);
  }

  // The root and what descends from it now, from the parents /proc names. Called once listening,
  // so that a fork meanwhile is seen one way or the other.
  void TakeThoseLive() {
    std::multimap<pid_t, pid_t> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::vector<std::string> fields = StatFields(std::stoi(name));
      if (fields.size() > 1) children.emplace(std::stoi(fields[1]), std::stoi(name));
    }
    std::vector<pid_t> reached = {root_};
    members_.insert(root_);
    while (!reached.empty()) {
      const pid_t parent = reached.back();
      reached.pop_back();
      for (auto [it, end] = children.equal_range(parent); it != end; ++it)
        if (members_.insert(it->second).second) reached.push_back(it->second);
    }
  }

  int Descriptor() const { return socket_; }

  // Takes in every fork and exec reported so far; false when reports were lost meanwhile.
  bool Follow() {
    alignas(nlmsghdr) char buffer[65536];
    bool sound = true;
    for (;;) {
      const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == ENOBUFS) {
        sound = false;
        continue;
      }
      if (got <= 0) return sound;
      int left = static_cast<int>(got);
      for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
           header = NLMSG_NEXT(header, left)) {
        if (header->nlmsg_len < NLMSG_LENGTH(sizeof(cn_msg))) continue;
        const auto* message = static_cast<const cn_msg*>(NLMSG_DATA(header));
        // The report lies at 4 bytes past a boundary of 8: copied out to be read, as much of it
        // as came (a kernel's report may be shorter or longer than these headers say).
        const size_t came = std::min<size_t>(header->nlmsg_len - NLMSG_LENGTH(sizeof(cn_msg)), message->len);
        if (came < offsetof(proc_event, event_data) + sizeof(proc_event::event_data.fork)) continue;
        proc_event event{};
        std::memcpy(&event, message->data, std::min(came, sizeof event));
        Take(event);
      }
    }
  }

  bool Holds(pid_t pid) const { return members_.count(pid) != 0; }

 private:
  void Take(const proc_event& event) {
    if (event.what == proc_event::PROC_EVENT_FORK) {
      const auto& fork = event.event_data.fork;
      if (fork.child_pid != fork.child_tgid) return;  // a thread
      if (Holds(fork.parent_tgid))
        members_.insert(fork.child_tgid);
      else
        members_.erase(fork.child_tgid);
    } else if (event.what == proc_event::PROC_EVENT_EXEC) {
      const pid_t pid = event.event_data.exec.process_tgid;
      if (!Holds(pid)) return;
      // Its start time tells it from a later process of the same number.
      const std::vector<std::string> fields = StatFields(pid);
      if (fields.size() > 19) std::printf("started %d %s %s\n", pid, fields[19].c_str(), NameOf(pid).c_str());
    }
  }

  pid_t root_;
  int socket_ = -1;
  std::unordered_set<pid_t> members_;
};

// One fanotify group a folder: an event then says by its group which folder it came from.
struct Watched {
  int group;
  std::string folder;
};

// Notes what the group holds.
void ReadEvents(const Watched& watched, RunProcesses& run, const std::string& mark) {
  alignas(fanotify_event_metadata) char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(watched.group, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    // The forks before these entries were made are reported already: take them first.
    if (!run.Follow()) std::printf("lost process events: the connector's queue overflowed\n");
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
      const pid_t maker = event.pid;
      const bool ofTheRun = maker > 0 && (run.Holds(maker) || CarriesMark(maker, mark));
      std::printf("made %s %s %s/%s\n", ofTheRun ? "run" : "other", MakerOf(maker).c_str(), watched.folder.c_str(),
                  name);
    }
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[1], "--run") != 0 || std::atoi(argv[2]) <= 0) {
    std::fprintf(stderr, "usage (as root): scratchwatch --run <pid> <folder>...\n");
    return 2;
  }
  const char* markValue = std::getenv("MIRENDALE_TEST_RUN");
  const std::string mark = markValue != nullptr ? markValue : "";
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  RunProcesses run(std::atoi(argv[2]));
  if (!run.Listen()) {
    std::fprintf(stderr, "scratchwatch: cannot follow the run's processes: %s\n", std::strerror(errno));
    return 1;
  }
  std::vector<Watched> watched;
  for (int i = 3; i < argc; ++i) {
    const int group =
        ::fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK | FAN_REPORT_DFID_NAME, O_RDONLY | O_CLOEXEC);
    if (group < 0 || ::fanotify_mark(group, FAN_MARK_ADD, FAN_CREATE | FAN_ONDIR, AT_FDCWD, argv[i]) != 0) {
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
    const bool ending = waited[0].revents != 0;
    if (!run.Follow()) std::printf("lost process events: the connector's queue overflowed\n");
    for (const Watched& folder : watched) ReadEvents(folder, run, mark);
    std::fflush(stdout);
    if (ending) {
      std::printf("end\n");
      return 0;
    }
  }
}
