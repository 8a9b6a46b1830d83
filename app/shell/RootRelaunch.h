#pragma once

// The root test and the relaunch through the launcher script in the resources, which starts
// the application again through pkexec.

#include <cstdint>
#include <optional>
#include <string>

#include "UserDefaults.h"

inline constexpr char kRootMarkerPath[] = "/usr/local/.Sovren";
inline constexpr char kRootTimeKey[] = "Key_Root_nTime";
// A start this soon after the previous test counts as privileged: it ends a relaunch chain.
inline constexpr int64_t kRootTestIntervalMs = 2000;
// The launcher sets this when pkexec was refused and it starts the application unprivileged.
inline constexpr char kUnprivilegedVariable[] = "MIRENDALE_UNPRIVILEGED";
// The launcher's folder among the resources, with its "Info.plist" and its script.
inline constexpr char kLauncherFolder[] = "RootLauncher";

// Answers whether the process counts as privileged; may store the test time and rewrite the marker.
bool RootTest(foundation::NSUserDefaults& defaults, const std::string& markerPath, int64_t nowMilliseconds);

// A name usable as one file name: not empty, no "/" or NUL, not "." or "..".
bool IsSinglePathComponent(const std::string& name);

// The launcher's executable: "CFBundleDisplayName" of <resources>/RootLauncher/Info.plist, which
// must name a regular, executable file directly in that folder; nullopt otherwise.
std::optional<std::string> RootLauncherPath(const std::string& resourceDir);

// The launcher to start, or nullopt when no relaunch should happen (none found, or the launcher
// already fell back to an unprivileged start).
std::optional<std::string> RelaunchTarget(const std::string& resourceDir, bool unprivilegedRequested);

// Starts the program with no arguments, detached (not waited for, never a zombie of ours).
bool StartDetached(const std::string& path);
