#pragma once

#include <memory>

#include "NSScanSettings.h"

// The scan client's view of the application's settings object (the scan option, read at each
// use, so a change in the settings window counts from the next start or resumption) and of the
// language object (the edition flag).
std::shared_ptr<const NSScanSettings> ConfigurationScanSettings();
