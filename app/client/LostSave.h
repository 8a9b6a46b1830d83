#pragma once
// Whether a save whose answer was lost with its service was done: the service gives a file its
// name only once it is whole, so the file at the save's name is the save done when the save could
// have made it. The service's own word on the file it named went with the connection, so the file
// is judged by what only the save could give it together: a regular file of the found file's size,
// of the user whose rights the save was written with, with no other name (not a second link to a
// file of someone's), and named no earlier than the save was sent (naming sets the status change
// time). A file of the same size another user put there, or one that was there before, is not
// taken for the run's.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

struct SentSave {
  std::string path;
  uint64_t size = 0;
  uid_t writer = 0;    // whose rights the save was written with
  timespec sent = {};  // when it was first sent (CLOCK_REALTIME); zero: unknown, any time
};

// The time a save is sent at, on the clock file times are taken from.
timespec SaveSendTime();

bool LostSaveNamed(const SentSave& save);
