/*
 * Turns three environment variables into one cached note on first request; forgetting the held log
 * works whether or not that note was taken.
 */
#include "HandOverNote.h"

#include <cstdlib>
#include <optional>

#include "RootRelaunch.h"

namespace {

HandOverNote TakeHandOverNote() {
  HandOverNote note;
  // Being set is enough; the value is not read.
  note.handedOver = std::getenv(kHandedOverVariable) != nullptr;
  note.unprivileged = std::getenv(kUnprivilegedVariable) != nullptr;
  // Copied into the string, since getenv's pointer may not survive the unsetenv below.
  if (const char* held = std::getenv(kHeldLogVariable)) note.heldLog = held;
  for (const char* name : {kHandedOverVariable, kUnprivilegedVariable, kHeldLogVariable}) ::unsetenv(name);
  return note;
}

}  // namespace

namespace {

// Taken before any thread starts, so a plain optional does.
std::optional<HandOverNote>& Taken() {
  static std::optional<HandOverNote> note;
  return note;
}

}  // namespace

const HandOverNote& TakenHandOverNote() {
  if (!Taken()) Taken() = TakeHandOverNote();
  return *Taken();
}

void ForgetHeldLog() {
  ::unsetenv(kHeldLogVariable);
  if (Taken()) Taken()->heldLog.clear();
}
