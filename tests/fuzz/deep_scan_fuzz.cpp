// The deep scan with every handler and the whole format catalogue over a device holding the
// input: signature tests, sizing walks and the catalogue's checks all meet hostile bytes.
#include <optional>

#include "FuzzDevice.h"
#include "NSSuperRecover.h"
#include "VolumeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzDevice device;
  device.Assign(data, size);
  CountingDelegate delegate;
  NSSuperRecover engine;
  engine.setDelegate(&delegate);
  engine.setIsSearching(true);
  engine.initFileSupport(std::nullopt);
  engine.SetScanBlockSize(512);
  engine.SetReadBlockSize(64 * 1024);
  engine.DeepScan(device.Path(), 0, 0, 0);
  return 0;
}
