#include "ServiceConnectionObject.h"

#include "MinimalDiskScan.h"

std::shared_ptr<SovrenDiskScanProtocol> makeServiceConnectionObject() { return std::make_shared<MinimalDiskScan>(); }
