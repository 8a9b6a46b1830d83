#pragma once
// Whether a scan path names something on the mounted volume.
#include <string>

bool ScanPathExists(const std::string& path);
