#pragma once

#include <QString>
#include <optional>

// A byte count in decimal units: "%.02fGB" above 10^9, "%.02fMB" above 10^6, "%.02fKB" above
// 10^3, else "%.02fbyte"; the quotient passes through single precision as the shown texts did.
QString ByteSizeText(quint64 bytes);

// Bytes the user may still write on the file system holding the path (statvfs f_bavail), or
// nothing when it cannot be queried.
std::optional<quint64> AvailableBytesAt(const QString& path);
