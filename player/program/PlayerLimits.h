#pragma once
// The kernel's ceilings on the player, put on once it has given up its rights and before it reads
// a byte: the picture reader's own (Confinement.h) for a task that writes no file, with the
// memory given and a processor-time backstop until its file's length is known, then a few times
// that length. The parent
// kills a player that leaves a command unanswered past its time.
#include <cstdint>

bool PutOnPlayerLimits(uint64_t memoryBytes);
// Once its file's length is known (-1: untold): its processor time comes down to what that
// length allows (PlayerBounds.h), which its parent checks.
bool LowerPlayerProcessorTime(int64_t lengthUs);
