#pragma once
// The user a save writes for, on the thread that writes it: the save's target is made, named and
// removed with that user's file-system rights (WritingAs), while the device is read with the
// service's own. None while no user was named: the service's own rights then.

#include "SaveScope.h"
#include "UserFileRights.h"

using SaveOwnerScope = SaveScope<foundation::FileUser>;

// The calling thread's save owner (SaveOwnerScope), none outside a save.
inline const std::optional<foundation::FileUser>& CurrentSaveOwner() { return SaveOwnerScope::Current(); }
