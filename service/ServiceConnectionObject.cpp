/*
 * Makes a new scan object per call, so connections share none.
 */
#include "ServiceConnectionObject.h"

#include "SovrenDiskScan.h"

std::shared_ptr<SovrenDiskScanProtocol> makeServiceConnectionObject() { return SovrenDiskScan::Create(); }
