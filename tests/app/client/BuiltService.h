#pragma once
// Points the test's clients at the service executable of this build (or of `libexecFolder`) and
// at a folder that stands for /dev; ForgetBuiltService undoes both.

#include "../../platform/foundation/ScopedEnvironment.h"
#include <cstdlib>
#include <string>

inline void UseBuiltService(const std::string& deviceFolder,
                            const std::string& libexecFolder = std::string(MIRENDALE_BUILD_DIR) + "/libexec") {
  SetTestEnvironment("MIRENDALE_DEVICE_DIR", deviceFolder.c_str());
  SetTestEnvironment("MIRENDALE_LIBEXEC_DIR", libexecFolder.c_str());
}

inline void ForgetBuiltService() {
  ClearTestEnvironment("MIRENDALE_DEVICE_DIR");
  ClearTestEnvironment("MIRENDALE_LIBEXEC_DIR");
}

// UseBuiltService for its life. The threads of a test's FUSE file system read the environment as
// they start more of themselves: made before the file system and gone after it, this changes the
// environment only while none of them runs.
class BuiltServiceInUse {
 public:
  BuiltServiceInUse(const std::string& deviceFolder, const std::string& libexecFolder) {
    UseBuiltService(deviceFolder, libexecFolder);
  }
  ~BuiltServiceInUse() { ForgetBuiltService(); }
  BuiltServiceInUse(const BuiltServiceInUse&) = delete;
  BuiltServiceInUse& operator=(const BuiltServiceInUse&) = delete;
};
