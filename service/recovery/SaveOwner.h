#pragma once
// The user a save writes for, on the thread that writes it: the save's target is made, named and
// removed with that user's file-system rights (WritingAs), while the device is read with the
// service's own. None while no user was named: the service's own rights then.

#include <optional>

#include "UserFileRights.h"

class SaveOwnerScope {
 public:
  explicit SaveOwnerScope(std::optional<foundation::FileUser> owner);
  ~SaveOwnerScope();
  SaveOwnerScope(const SaveOwnerScope&) = delete;
  SaveOwnerScope& operator=(const SaveOwnerScope&) = delete;

 private:
  std::optional<foundation::FileUser> m_Before;
};

// The calling thread's save owner (SaveOwnerScope), none outside a save.
const std::optional<foundation::FileUser>& CurrentSaveOwner();
