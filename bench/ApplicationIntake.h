#pragma once
// The application's side of a volume scan, against the service a ServiceScanClient started.

#include <string>

#include "ServiceScanClient.h"

// The application's record intake up to the hand-off to filing: the records are counted there
// instead of being filed.
BatchIntake MakeRecordIntake();

// The application's scan driver, from the request until it reports the scan complete with every
// record filed into the list and the trees.
ServiceScanResult ApplicationVolumeScan(const std::string& bsdName, const std::string& rootDir, const std::string& kind,
                                        const std::string& volumeType, bool formatted);
