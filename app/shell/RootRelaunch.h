#pragma once

// The root test and the relaunch through the launcher script in the resources, which starts
// the application again through pkexec.

#include <optional>
#include <string>
#include <vector>

inline constexpr char kRootMarkerPath[] = "/usr/local/.Sovren";
// The run that hands over sets this for the launcher, which passes it on to the run it starts,
// privileged or not: a run that finds it never hands over again, so no chain of relaunches forms.
// It lives in the environment, never in the settings, so a start writes nothing of its own.
inline constexpr char kHandedOverVariable[] = "MIRENDALE_HANDED_OVER";
// Passed on the same way: the held log of the run that handed over, which the next run takes up.
inline constexpr char kHeldLogVariable[] = "MIRENDALE_HELD_LOG";
// The launcher sets this when pkexec was refused and it starts the application unprivileged.
inline constexpr char kUnprivilegedVariable[] = "MIRENDALE_UNPRIVILEGED";
// The launcher's folder among the resources, with its "Info.plist" and its script.
inline constexpr char kLauncherFolder[] = "RootLauncher";

// Answers whether the process may write where only root may: rewrites the marker.
bool RootTest(const std::string& markerPath);

// A name usable as one file name: not empty, no "/" or NUL, not "." or "..".
bool IsSinglePathComponent(const std::string& name);

// The launcher's executable: "CFBundleDisplayName" of <resources>/RootLauncher/Info.plist, which
// must name a regular, executable file directly in that folder; nullopt otherwise.
std::optional<std::string> RootLauncherPath(const std::string& resourceDir);

// The launcher to start, or nullopt when no relaunch should happen (none found, or this run was
// started by the launcher already).
std::optional<std::string> RelaunchTarget(const std::string& resourceDir, bool handedOver);
// Whether the environment this run started with said a launcher started it (TakenHandOverNote).
bool WasHandedOver();

// Starts the program with no arguments, detached (not waited for, never a zombie of ours), with
// the process's environment and the given "NAME=value" entries in it.
bool StartDetached(const std::string& path, const std::vector<std::string>& environment = {});
