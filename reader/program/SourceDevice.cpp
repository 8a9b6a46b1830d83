/*
 * Serves each read from the source at the device's current position and records the furthest end
 * reached.
 */
#include "SourceDevice.h"

#include <algorithm>

qint64 SourceDevice::readData(char* data, qint64 maxSize) {
  if (maxSize <= 0) return 0;
  const qint64 at = pos();
  // At or past the end nothing is read.
  if (at < 0 || static_cast<uint64_t>(at) >= source_.Size()) return 0;
  const size_t got =
      source_.ReadAt(static_cast<uint64_t>(at), reinterpret_cast<uint8_t*>(data), static_cast<size_t>(maxSize));
  furthest_ = std::max<uint64_t>(furthest_, static_cast<uint64_t>(at) + got);
  return static_cast<qint64>(got);
}
