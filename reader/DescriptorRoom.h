#pragma once
// This process's open-file limit, shared by what a run or a window needs and the readers and the
// player started ahead of their files (whose sockets, memfds and pidfds it holds): those spares
// are kept only while the process is well within the limit, so that they never cost a descriptor
// a run or a window needs.

// The soft open-file limit raised to the hard one: the application and the service, as they start.
void RaiseOpenFileLimit();

// Whether this process, holding `more` descriptors besides those it holds now, still uses at most
// half of its open-file limit.
bool RoomForSpareDescriptors(int more);

// What one spare (a reader's or the player's) holds in this process: its socket, its answer's or
// frames' memfd and its pidfd.
inline constexpr int kSpareDescriptors = 3;

// What a run's saves leave free of the limit for the window: Qt and the X library take
// descriptors as they paint (a shared-memory image's arrives as one), and a window that cannot
// take one waits for ever for its display's answer.
inline constexpr int kWindowDescriptors = 8;

// Whether this process, holding `more` descriptors besides those it holds now, still leaves
// kWindowDescriptors of its open-file limit free.
bool RoomBesidesWindow(int more);
