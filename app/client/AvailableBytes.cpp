/*
 * Multiplies the blocks open to unprivileged users by the fragment size, the unit statvfs counts
 * them in.
 */
#include "AvailableBytes.h"

#include <sys/statvfs.h>

std::optional<quint64> AvailableBytesAt(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  struct statvfs info {};
  if (::statvfs(path.toLocal8Bit().constData(), &info) != 0) return std::nullopt;
  return static_cast<quint64>(info.f_bavail) * static_cast<quint64>(info.f_frsize);
}
