#pragma once
// The kernel's ceilings on the player, put on once it has given up its rights and before it reads
// a byte: address space (what is mapped now and memoryBytes more), no core, no file written, a
// few descriptors; one malloc arena, so that the decoders' threads map none of their own.
#include <cstdint>

bool PutOnPlayerLimits(uint64_t memoryBytes);
