#include "HandOverNote.h"

#include <cstdlib>

#include "RootRelaunch.h"

namespace {

HandOverNote TakeHandOverNote() {
  HandOverNote note;
  note.handedOver = std::getenv(kHandedOverVariable) != nullptr;
  note.unprivileged = std::getenv(kUnprivilegedVariable) != nullptr;
  if (const char* held = std::getenv(kHeldLogVariable)) note.heldLog = held;
  for (const char* name : {kHandedOverVariable, kUnprivilegedVariable, kHeldLogVariable}) ::unsetenv(name);
  return note;
}

}  // namespace

namespace {

HandOverNote& Note() {
  static HandOverNote note = TakeHandOverNote();
  return note;
}

}  // namespace

const HandOverNote& TakenHandOverNote() { return Note(); }

void ForgetHeldLog() { Note().heldLog.clear(); }
