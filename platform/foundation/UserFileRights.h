#pragma once
// Root acting for a user writes what that user chose with that user's file-system rights: the
// kernel then checks the user's permissions, and what is made belongs to the user and the user's
// group. The file-system ids (setfsuid, setfsgid) and, through the raw system call, the
// supplementary groups are the calling thread's own on Linux, so the process's other threads keep
// root's rights meanwhile.

#include <sys/types.h>

#include <optional>
#include <vector>

namespace foundation {

struct FileUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // supplementary, the primary one among them

  bool operator==(const FileUser&) const = default;
};

// The user with the given primary group and the groups the group database gives the user's name.
FileUser FileUserOf(uid_t uid, gid_t gid);
// As root acting for another user (ActsForAnotherUser): that user; otherwise none, and a run
// writes with its own rights.
std::optional<FileUser> DesktopFileUser();

// While alive, the calling thread's file-system checks and what it makes are the user's; without
// a user nothing changes. Inside a scope of the same user it changes nothing either and costs no
// system call, so a step that takes the user's rights inside a loop that holds them already (the
// recovery window's send loop) costs nothing. ok() is false when the rights could not be taken:
// nothing may then be written for the user.
class WritingAs {
 public:
  explicit WritingAs(const std::optional<FileUser>& user);
  ~WritingAs();
  WritingAs(const WritingAs&) = delete;
  WritingAs& operator=(const WritingAs&) = delete;

  bool ok() const { return m_Ok; }

 private:
  friend class WithOwnRights;
  friend void KeepRightsFor(const std::optional<FileUser>& user);
  bool m_Ok = true;
  bool m_Changed = false;
  // What the thread had before, and what it has now.
  FileUser m_Before;
  FileUser m_User;
  WritingAs* m_Outer = nullptr;  // the thread's scope this one is inside of
};

// Each change of rights costs several system calls, as much as a small file's whole save. A thread
// that writes for one user step after step (the service's saves) keeps the user's rights from one
// step to the next while this is alive on it: KeepRightsFor at a step's start takes them, or keeps
// those it has, and they go when a step for another user or for none begins, at LetKeptRightsGo,
// and with this. While they are kept the thread is the user's between steps too, so what must be
// the process's own on it (opening a device, starting a thread) takes WithOwnRights.
class RightsKeptBetweenSteps {
 public:
  RightsKeptBetweenSteps();
  ~RightsKeptBetweenSteps();
  RightsKeptBetweenSteps(const RightsKeptBetweenSteps&) = delete;
  RightsKeptBetweenSteps& operator=(const RightsKeptBetweenSteps&) = delete;
};
// On a thread that keeps rights between steps and has no scope open: the thread's rights become
// (or stay) the user's, none going back to its own. Elsewhere nothing changes.
void KeepRightsFor(const std::optional<FileUser>& user);
// The kept rights go: the thread has its own again.
void LetKeptRightsGo();

// Inside a WritingAs, the calling thread has the rights it had before the outermost one again while
// alive: for a step that must not be the user's, such as starting a thread (it would inherit the
// user's rights for its whole life) or the service. Outside any, nothing changes.
class WithOwnRights {
 public:
  WithOwnRights();
  ~WithOwnRights();
  WithOwnRights(const WithOwnRights&) = delete;
  WithOwnRights& operator=(const WithOwnRights&) = delete;

 private:
  WritingAs* m_Inner = nullptr;
};

}  // namespace foundation
