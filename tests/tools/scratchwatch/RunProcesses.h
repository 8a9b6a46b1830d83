#pragma once
// The processes of a run, followed from their forks through the proc connector, as they began:
// a process stays the run's after it ends. Each number keeps every process that held it since the
// oldest entry still to be read could have been made (when each began and ended), so that an
// entry read after its maker ended and its number was taken again is unsure, never the later
// holder's.
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "OwnChildren.h"
#include "ProcText.h"

// A clock's time in nanoseconds.
inline uint64_t Nanoseconds(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// The clock of the proc connector's reports.
inline uint64_t MonotonicNow() { return Nanoseconds(CLOCK_MONOTONIC); }

// The program's name without blanks, so that a line still splits at blanks; "?" when gone.
inline std::string NameOf(pid_t pid) {
  std::string name = ProgramOf(pid);
  if (name.empty()) name = "?";
  for (char& c : name)
    if (c == ' ' || c == '\t') c = '_';
  return name;
}

enum class Maker { kRun, kOther, kUnsure };

class RunProcesses {
 public:
  explicit RunProcesses(pid_t root) : m_root(root) {
    // The reports' clock stands still while the machine sleeps, the start times' does not.
    const uint64_t booted = Nanoseconds(CLOCK_BOOTTIME);
    m_bootAhead = booted - std::min(booted, MonotonicNow());
  }

  // Listens to the proc connector with `room` bytes for the reports between two reads; false
  // (errno set) where the machine offers none.
  bool Listen(int room) {
    m_socket = ::socket(PF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_CONNECTOR);
    if (m_socket < 0) return false;
    // Past the machine's cap where allowed; else as much as the cap gives (an overflow is told).
    if (::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
      ::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = CN_IDX_PROC;
    if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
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
    return ::send(m_socket, &listen, sizeof listen, 0) == static_cast<ssize_t>(sizeof listen);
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
    std::vector<pid_t> reached = {m_root};
    m_holders[m_root] = {{0, kLive, true}};
    while (!reached.empty()) {
      const pid_t parent = reached.back();
      reached.pop_back();
      for (auto [it, end] = children.equal_range(parent); it != end; ++it)
        if (m_holders.emplace(it->second, std::vector<Holder>{{0, kLive, true}}).second) reached.push_back(it->second);
    }
  }

  int Descriptor() const { return m_socket; }

  // No entry made before `since` is still to be read: a process that ended before may be forgotten.
  void ForgetBefore(uint64_t since) { m_since = since; }

  // Takes in every fork and exec reported so far; false when reports were lost meanwhile (the
  // socket's queue overflowed: the kernel then drops every report until it is read empty).
  bool Follow() {
    alignas(nlmsghdr) char buffer[65536];
    bool sound = true;
    for (;;) {
      const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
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

  // Who made an entry made between `since` and `until` (monotonic ns), its maker's number given:
  // every process that held the number meanwhile is a candidate.
  Maker Whose(pid_t pid, uint64_t since, uint64_t until) const {
    const auto found = m_holders.find(pid);
    bool run = false;
    bool other = false;
    if (found != m_holders.end())
      for (const Holder& holder : found->second)
        if (holder.begun <= until && holder.ended >= since) (holder.ofTheRun ? run : other) = true;
    if (run && other) return Maker::kUnsure;
    return run ? Maker::kRun : Maker::kOther;
  }

 private:
  struct Holder {
    uint64_t begun;
    uint64_t ended;
    bool ofTheRun;
  };

  bool HeldByTheRun(pid_t pid) const {
    const auto found = m_holders.find(pid);
    return found != m_holders.end() && !found->second.empty() && found->second.back().ofTheRun;
  }

  void Take(const proc_event& event) {
    if (event.what == proc_event::PROC_EVENT_FORK) {
      const auto& fork = event.event_data.fork;
      if (fork.child_pid != fork.child_tgid) return;  // a thread
      const bool ofTheRun = HeldByTheRun(fork.parent_tgid);
      std::vector<Holder>& holders = m_holders[fork.child_tgid];
      // A number is held by one process at a time, whether or not its end was reported.
      if (!holders.empty() && holders.back().ended == kLive) holders.back().ended = event.timestamp_ns;
      holders.push_back({event.timestamp_ns, kLive, ofTheRun});
    } else if (event.what == proc_event::PROC_EVENT_EXIT) {
      const auto& exit = event.event_data.exit;
      if (exit.process_pid != exit.process_tgid) return;  // a thread
      std::vector<Holder>& holders = m_holders[exit.process_tgid];
      // One that began before the watcher and outside the run left no record.
      if (holders.empty() || holders.back().ended != kLive) holders.push_back({0, kLive, false});
      holders.back().ended = event.timestamp_ns;
    } else if (event.what == proc_event::PROC_EVENT_EXEC) {
      const pid_t pid = event.event_data.exec.process_tgid;
      if (!HeldByTheRun(pid)) return;
      // Its start time tells it from a later process of the same number, now and for the check.
      const std::vector<std::string> fields = StatFields(pid);
      if (fields.size() > 19 && !BegunAfter(fields[19], event.timestamp_ns))
        std::printf("started %d %s %s\n", pid, fields[19].c_str(), NameOf(pid).c_str());
    }
    if (m_holders.size() > 2 * m_sweptSize) Sweep();
  }

  // Whether a start time of /proc (clock ticks since boot, cut down) is later than a report's time.
  bool BegunAfter(const std::string& ticks, uint64_t reported) const {
    const uint64_t begun = std::strtoull(ticks.c_str(), nullptr, 10) * (1000000000u / m_ticksPerSecond);
    return begun > reported + m_bootAhead;
  }

  // Forgets the processes that ended before any entry still to be read was made, the run's
  // included: what a number is held by now is what its last record says.
  void Sweep() {
    for (auto it = m_holders.begin(); it != m_holders.end();) {
      std::vector<Holder>& holders = it->second;
      holders.erase(std::remove_if(holders.begin(), holders.end(),
                                   [this](const Holder& holder) { return holder.ended < m_since; }),
                    holders.end());
      it = holders.empty() ? m_holders.erase(it) : std::next(it);
    }
    m_sweptSize = std::max<size_t>(m_holders.size(), 4096);
  }

  static constexpr uint64_t kLive = UINT64_MAX;

  pid_t m_root;
  int m_socket = -1;
  uint64_t m_since = 0;
  size_t m_sweptSize = 4096;
  uint64_t m_bootAhead = 0;
  const uint64_t m_ticksPerSecond = static_cast<uint64_t>(std::max(1L, ::sysconf(_SC_CLK_TCK)));
  std::unordered_map<pid_t, std::vector<Holder>> m_holders;
};
