#pragma once
// The environment a test starts the application's program with: offscreen, its home, settings,
// caches, data, state, log and runtime folder under a scratch folder of the test's own, the
// sanitizers' settings, and its disk list confined to the devices the test made (kernel names,
// separated by commas; none by default). The runtime folder is made here, closed to others as a
// root run takes only such a one; without it a root run keeps its held logs in the machine's
// /run/Mirendale.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

inline std::vector<std::string> StartedAppEnvironment(const std::string& scratch, const std::string& disks = "") {
  const std::string runtime = scratch + "/runtime";
  std::filesystem::create_directories(scratch);
  ::mkdir(runtime.c_str(), 0700);
  std::vector<std::string> variables = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                        "HOME=" + scratch + "/home",
                                        "QT_QPA_PLATFORM=offscreen",
                                        "XDG_CONFIG_HOME=" + scratch + "/config",
                                        "XDG_CACHE_HOME=" + scratch + "/cache",
                                        "XDG_DATA_HOME=" + scratch + "/data",
                                        "XDG_STATE_HOME=" + scratch + "/state",
                                        "XDG_RUNTIME_DIR=" + runtime,
                                        "MIRENDALE_LOG_DIR=" + scratch + "/logs",
                                        "MIRENDALE_TEST_DISKS=" + disks};
  // A process ended from outside reports no leaks.
  variables.push_back("ASAN_OPTIONS=detect_leaks=0");
  if (const char* ubsan = std::getenv("UBSAN_OPTIONS")) variables.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
  return variables;
}
