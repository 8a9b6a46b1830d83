#pragma once
// The reader's confinement, put on before it reads a byte of the picture. Each step answers false
// when it could not be made; the reader then ends without reading anything.

#include "ReaderWire.h"

// Qt's pool (its scaling and conversion of large pictures) runs at most this many threads: each
// costs a stack under the ceiling and processor time against the backstop.
inline constexpr int kPoolThreads = 4;

// As root: no capability left in any set or in the bounding set, no groups, the `nobody` user
// (65534 where there is none). Any user: no new privileges, not dumpable (no core, no ptrace by
// its user's other processes).
bool GiveUpRights();

// The kernel's ceilings: address space (what is mapped now and memoryBytes more), no core, files
// written no larger than the task's largest answer, processor time a little past the parent's
// limit, a few descriptors; one malloc arena, so that threads do not map arenas of their own.
bool PutOnLimits(const PictureReaderRequest& request);
