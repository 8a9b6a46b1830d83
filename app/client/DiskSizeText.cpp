/*
 * Formats byte counts by picking the largest decimal unit they exceed, and reads free space from
 * the file system.
 */
#include "DiskSizeText.h"

#include <sys/statvfs.h>

namespace {

QString Scaled(quint64 bytes, double unit, const char* format) {
  float quotient = static_cast<float>(static_cast<double>(bytes) / unit);
  return QString::asprintf(format, static_cast<double>(quotient));
}

}  // namespace

QString ByteSizeText(quint64 bytes) {
  // The comparisons are strict, so a count equal to a limit stays in the smaller unit: 1000 gives
  // "1000.00byte", 1001 gives "1.00KB".
  if (bytes > 1000000000ULL) return Scaled(bytes, 1e9, "%.02fGB");
  if (bytes > 1000000ULL) return Scaled(bytes, 1e6, "%.02fMB");
  if (bytes > 1000ULL) return Scaled(bytes, 1e3, "%.02fKB");
  return Scaled(bytes, 1.0, "%.02fbyte");
}

std::optional<quint64> AvailableBytesAt(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  struct statvfs info {};
  if (::statvfs(path.toLocal8Bit().constData(), &info) != 0) return std::nullopt;
  return static_cast<quint64>(info.f_bavail) * static_cast<quint64>(info.f_frsize);
}
