#include "UserFileRights.h"

#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <optional>
#include <utility>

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

// The thread's file-system ids become `uid` and `gid`; the ids it had are kept in `before`. The
// group goes first toward a user and last back toward root, so that it is changed while the thread
// has root's id. False when the ids did not change: setfsuid and setfsgid answer the previous id
// even when they fail, and an invalid id asks for the current one.
bool SetFileIds(uid_t uid, gid_t gid, FileUser* before = nullptr) {
  uid_t oldUid = 0;
  gid_t oldGid = 0;
  if (uid == 0) {
    oldUid = static_cast<uid_t>(::setfsuid(uid));
    oldGid = static_cast<gid_t>(::setfsgid(gid));
  } else {
    oldGid = static_cast<gid_t>(::setfsgid(gid));
    oldUid = static_cast<uid_t>(::setfsuid(uid));
  }
  if (before) {
    before->uid = oldUid;
    before->gid = oldGid;
  }
  return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == uid &&
         static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1))) == gid;
}

// Back to rights a scope noted (no check: the ids were the thread's a moment ago).
void Restore(const FileUser& rights) {
  if (rights.uid == 0) {
    ::setfsuid(rights.uid);
    ::setfsgid(rights.gid);
    SetThreadGroups(rights.groups);
  } else {
    SetThreadGroups(rights.groups);
    ::setfsgid(rights.gid);
    ::setfsuid(rights.uid);
  }
}

// The innermost WritingAs of the thread that changed its rights.
thread_local WritingAs* t_Scope = nullptr;
// The thread's own groups, read once: only the scopes change them, and put them back. A thread that
// writes for a user file after file (the service's saves) asks the kernel for them once.
thread_local std::optional<std::vector<gid_t>> t_OwnGroups;

}  // namespace

WritingAs::WritingAs(const std::optional<FileUser>& user) {
  if (!user) return;
  if (t_Scope && t_Scope->m_User == *user) {
    m_Ok = t_Scope->m_Ok;
    return;
  }
  m_Ok = false;
  if (t_Scope) {
    m_Before.groups = t_Scope->m_User.groups;
  } else {
    if (!t_OwnGroups) t_OwnGroups = ThreadGroups();
    m_Before.groups = *t_OwnGroups;
  }
  if (!SetThreadGroups(user->groups)) return;
  m_Changed = true;
  m_User = *user;
  m_Outer = std::exchange(t_Scope, this);
  m_Ok = SetFileIds(user->uid, user->gid, &m_Before);
}

WritingAs::~WritingAs() {
  if (!m_Changed) return;
  Restore(m_Before);
  t_Scope = m_Outer;
}

WithOwnRights::WithOwnRights() : m_Inner(t_Scope) {
  if (!m_Inner) return;
  const WritingAs* outermost = m_Inner;
  while (outermost->m_Outer) outermost = outermost->m_Outer;
  Restore(outermost->m_Before);
  t_Scope = nullptr;
}

WithOwnRights::~WithOwnRights() {
  if (!m_Inner) return;
  Restore(m_Inner->m_User);
  t_Scope = m_Inner;
}

namespace {

thread_local bool t_KeepsRights = false;
// The thread's outermost scope while it keeps rights between steps.
thread_local std::optional<WritingAs> t_Kept;

}  // namespace

RightsKeptBetweenSteps::RightsKeptBetweenSteps() { t_KeepsRights = true; }

RightsKeptBetweenSteps::~RightsKeptBetweenSteps() {
  LetKeptRightsGo();
  t_KeepsRights = false;
}

void KeepRightsFor(const std::optional<FileUser>& user) {
  // Only the outermost scope can be kept: one inside another would outlive it.
  if (!t_KeepsRights || (t_Scope != nullptr && !(t_Kept && t_Scope == &*t_Kept))) return;
  if (t_Kept && user && t_Kept->m_User == *user) return;
  LetKeptRightsGo();
  if (!user) return;
  t_Kept.emplace(user);
  // Rights that could not be taken are not kept: the step's own scope says so and tries again.
  if (!t_Kept->ok()) t_Kept.reset();
}

void LetKeptRightsGo() {
  if (t_Kept && t_Scope == &*t_Kept) t_Kept.reset();
}

}  // namespace foundation
