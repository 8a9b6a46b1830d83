#pragma once
// The kernel's ceilings on the player, put on once it has given up its rights and before it reads
// a byte: the picture reader's own (Confinement.h) for a task that writes no file, with the
// memory given and a processor-time backstop past any length a preview plays for. The parent
// kills a player that leaves a command unanswered past its time.
#include <cstdint>

bool PutOnPlayerLimits(uint64_t memoryBytes);
