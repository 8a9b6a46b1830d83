#pragma once

#include <QString>
#include <optional>

// Bytes the user may still write on the file system holding the path (statvfs f_bavail), or
// nothing when it cannot be queried.
std::optional<quint64> AvailableBytesAt(const QString& path);
