#pragma once

#include "SovrenDiskScanProtocol.h"

#include <memory>

// The object exported to each new connection of the service.
std::shared_ptr<SovrenDiskScanProtocol> makeServiceConnectionObject();
