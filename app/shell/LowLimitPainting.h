#pragma once
// Qt paints a window on X through a shared-memory image whose segment the display hands over as a
// descriptor. A process with no descriptor left to take it waits for ever for that answer, its
// window frozen unpainted. Where the open-file limit is low enough for that to happen, Qt sends
// its pictures over its connection instead, which takes no descriptor.

#include <sys/resource.h>

// The limit below which windows are painted without shared memory.
inline constexpr rlim_t kLeastLimitForSharedMemoryPainting = 1024;

// Before the application object is made, and after the limit was raised: tells Qt to paint
// without shared memory where the limit is below kLeastLimitForSharedMemoryPainting.
void PaintWithoutSharedMemoryAtALowLimit();
