#include "UserFileRights.h"

#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace foundation {

namespace {

// glibc's setgroups changes the groups of every thread; the system call only the caller's.
bool SetThreadGroups(const std::vector<gid_t>& groups) {
  return ::syscall(SYS_setgroups, groups.size(), groups.data()) == 0;
}

std::vector<gid_t> ThreadGroups() {
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(count > 0 ? static_cast<size_t>(count) : 0);
  const int got = groups.empty() ? 0 : ::getgroups(static_cast<int>(groups.size()), groups.data());
  groups.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return groups;
}

}  // namespace

WritingAs::WritingAs(const std::optional<FileUser>& user) {
  if (!user) return;
  m_Ok = false;
  m_Groups = ThreadGroups();
  if (!SetThreadGroups(user->groups)) return;
  m_Changed = true;
  // The group first: once the user id is no longer root's, the thread may not change it.
  m_Gid = static_cast<gid_t>(::setfsgid(user->gid));
  m_Uid = static_cast<uid_t>(::setfsuid(user->uid));
  // Both calls answer the previous id even when they fail; an invalid id asks for the current one.
  m_Ok = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == user->uid &&
         static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1))) == user->gid;
}

WritingAs::~WritingAs() {
  if (!m_Changed) return;
  ::setfsuid(m_Uid);
  ::setfsgid(m_Gid);
  SetThreadGroups(m_Groups);
}

}  // namespace foundation
