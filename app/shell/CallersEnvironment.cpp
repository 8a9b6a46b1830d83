#include "CallersEnvironment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "CallersDisplay.h"
#include "HandOverNote.h"
#include "RootRelaunch.h"
#include "StandardPaths.h"

extern char** environ;

namespace {

// The programs root starts are found only in root's own folders.
constexpr char kRootPath[] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

bool StartedByAUser() {
  if (std::getenv("PKEXEC_UID") != nullptr || std::getenv("SUDO_UID") != nullptr) return true;
  const auto starter = foundation::StarterRealUid();
  return starter && *starter != 0;
}

std::string RootHome() {
  const passwd* entry = ::getpwuid(0);
  return entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/' ? entry->pw_dir : "/root";
}

}  // namespace

bool KeptFromTheCaller(const std::string& name, const std::string& value) {
  static const char* const kKept[] = {
    "DISPLAY",
    "WAYLAND_DISPLAY",
    "XAUTHORITY",
    "QT_QPA_PLATFORM",
    kHandedOverVariable,
    kHeldLogVariable,
    kUnprivilegedVariable,
    "PKEXEC_UID",
    "SUDO_UID",
#if defined(__SANITIZE_ADDRESS__)
    // A build with sanitizers is a test build; its tests set them.
    "ASAN_OPTIONS",
    "UBSAN_OPTIONS",
    "LSAN_OPTIONS",
#endif
  };
  for (const char* kept : kKept)
    if (name == kept) return true;
  // A locale named by a path would have the C library load locale data from where the caller says.
  const bool locale = name == "LANG" || name == "LANGUAGE" || name.rfind("LC_", 0) == 0;
  return locale && value.find('/') == std::string::npos;
}

void KeepOnlyWhatTheCallersRunNeeds() {
  if (::geteuid() != 0 || !StartedByAUser()) return;
  foundation::SettleDesktopUser();
  // Rebuilt rather than pruned: entries without a name or given twice go too (getenv takes the first).
  std::vector<std::pair<std::string, std::string>> kept;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    const std::string name = text.substr(0, equals);
    if (std::getenv(name.c_str()) != *entry + equals + 1) continue;
    if (KeptFromTheCaller(name, text.substr(equals + 1))) kept.emplace_back(name, text.substr(equals + 1));
  }
  ::clearenv();
  for (const auto& [name, value] : kept) ::setenv(name.c_str(), value.c_str(), 1);
  ::setenv("PATH", kRootPath, 1);
  ::setenv("HOME", RootHome().c_str(), 1);
  // Started by a user the kernel did not confirm, the run acts for root alone; what the
  // environment names would then be root's: root's display cookie sent where the caller says,
  // another root run's held log taken and removed.
  if (foundation::DesktopUserId() == 0) {
    ::unsetenv("XAUTHORITY");
    ForgetHeldLog();
  }
  KeepOnlyTheDisplayOf(foundation::DesktopUserId());
}
