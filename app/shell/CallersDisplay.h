#pragma once

// Root acting for a user (pkexec, sudo) takes from that user's environment only what showing its
// window on that user's display needs. A platform plugin chosen by the caller could have root
// listen on the network (vnc: a window that reads any disk, open to anyone who reaches the port),
// and an X authority file named by the caller could be another user's, whose cookie root would
// read and send to any display the caller names.

#include <sys/types.h>

#include <string>

// A value of QT_QPA_PLATFORM that shows the window on the caller's display, or nowhere: "xcb",
// "wayland" or "offscreen", bare.
bool IsCallersDisplayPlatform(const std::string& platform);

// As root for another user (foundation::DesktopUserId): QT_QPA_PLATFORM only as above, else unset;
// XAUTHORITY only a regular file, not a link, of that user's, held open and named through
// /proc/self/fd, so that the file read later is the file checked now; else an empty one
// (/dev/null), never one found through $HOME. Every other QT_ variable, and those that have the
// media and graphics libraries load code or write caches where the caller says, are unset.
// WAYLAND_DISPLAY only when it names a socket of that user's (a bare name in /run/user/<uid>),
// not through a link, held and named through /proc/self/fd like the authority file; else unset.
// DISPLAY stays as given. Otherwise changes nothing. Call before Qt and any thread start.
void KeepOnlyTheCallersDisplay();
// The same for the given user, root included (a root run whose caller the kernel did not confirm
// takes no other user's display authority).
void KeepOnlyTheDisplayOf(uid_t caller);

// The Wayland display a program started as the desktop user (xdg-open) is to use: the caller's as
// named, when it was taken; else WAYLAND_DISPLAY ("" when unset).
std::string CallersWaylandDisplay();

// The X authority file a program started as the desktop user (xdg-open) is to use: the caller's
// as named, when it was taken; else XAUTHORITY ("" when unset).
std::string CallersAuthorityFile();
