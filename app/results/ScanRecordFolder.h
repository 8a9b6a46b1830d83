#pragma once
// The folder of the automatic deep-scan records for a scan of a disk.

#include "NSDiskModel.h"

#include <optional>
#include <string>

// The desktop user's cache folder, or, when that lies on the scanned device, the runtime folder the
// preview copies go to then; made when missing. nullopt when neither lies off the device or none
// can be made: the record is then kept in memory only.
std::optional<std::string> ScanRecordFolder(const NSDiskModelPtr& scanned);
