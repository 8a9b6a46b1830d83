#pragma once

// A root run started by a user (pkexec, sudo) takes of that user's environment only what showing
// its window needs. Every other variable would have root load code, write files or read folders
// where the caller says: the service's program, the log folder, the cache and settings folders,
// plugin and module paths. The user the run acts for is the one the kernel names.

#include <string>

// Whether a variable of the caller's is kept: the display (checked further by CallersDisplay),
// the locale (a name, never a path), the hand-over notes and the user the run acts for.
bool KeptFromTheCaller(const std::string& name, const std::string& value);

// As root, when a user started the run (PKEXEC_UID or SUDO_UID present, or a starting process of
// another user's): settles the user it acts for (foundation::SettleDesktopUser), removes every
// variable not kept, sets PATH and HOME of root's own, and keeps only that user's display
// (KeepOnlyTheDisplayOf); when the kernel confirmed no user, it keeps no X authority file and
// takes up no held log. A root run of root's own keeps its environment. Call before Qt and any
// thread start, before anything reads a variable.
void KeepOnlyWhatTheCallersRunNeeds();
