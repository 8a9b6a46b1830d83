#pragma once

// Digital Speech Standard recordings (both versions) carry their two time stamps as 24 digits.

#include "ModuleBytes.h"

inline bool HasSpeechTimestamps(const ModuleBytes& header) {
  for (uint64_t at = 38; at < 62; ++at)
    if (header.U8(at) < '0' || header.U8(at) > '9') return false;
  return true;
}
