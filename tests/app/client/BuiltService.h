#pragma once
// Points the test's clients at the service executable of this build (or of `libexecFolder`) and
// at a folder that stands for /dev; ForgetBuiltService undoes both.

#include <cstdlib>
#include <string>

inline void UseBuiltService(const std::string& deviceFolder,
                            const std::string& libexecFolder = std::string(MIRENDALE_BUILD_DIR) + "/libexec") {
  ::setenv("MIRENDALE_DEVICE_DIR", deviceFolder.c_str(), 1);
  ::setenv("MIRENDALE_LIBEXEC_DIR", libexecFolder.c_str(), 1);
}

inline void ForgetBuiltService() {
  ::unsetenv("MIRENDALE_DEVICE_DIR");
  ::unsetenv("MIRENDALE_LIBEXEC_DIR");
}
