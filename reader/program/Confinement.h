#pragma once
// The reader's confinement, put on before it reads a byte of the picture. Each step answers false
// when it could not be made; the reader then ends without reading anything.

#include "ReaderWire.h"

// Qt's pool (its scaling and conversion of large pictures) runs at most this many threads: each
// costs a stack under the ceiling and processor time against the backstop. With the main thread
// they stay within the threads its spawn allows (ReaderProcess::Options), one spare.
inline constexpr int kPoolThreads = 4;

// Its spawn gave up its rights before it ran (ReaderProcess.h): true when that holds - no root
// user, no capability, no new privileges - and it is now not dumpable (no core, no ptrace by its
// user's other processes). A reader started any other way refuses to run.
bool HoldsNoRights();

// The kernel's ceilings: address space (what is mapped now and memoryBytes more), no core, files
// written no larger than the task's largest answer, processor time twice its time limit (its
// threads' together; past it, it ends as out of time), a few descriptors; one malloc arena, so
// that threads do not map arenas of their own.
bool PutOnLimits(const PictureReaderRequest& request);
