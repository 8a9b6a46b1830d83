#pragma once
// A log kept in a folder on a device the process starts to read would write into the data being
// recovered for the rest of the run: from that read on, the log goes on in a new file in the
// runtime folder, whose first line says why. This holds for any file standard output and error
// write into, the service's output inherited from the application among them.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace foundation {

// Makes a new log file in the folder: its open descriptor and path, or -1.
using LogFileMaker = std::function<int(const std::string& folder, std::string& path)>;

// The size of an open log file; 0 when it cannot be told.
off_t SizeOfLog(int fd);
// Copies what the log file `from` holds past `at` when the copy begins into `to`, never what is
// written into it meanwhile, and nothing when both are the same file. Where the copy ended.
off_t CopyLogSoFar(int from, off_t at, int to);

// Starts a log file for the log folder: in the folder itself (made when missing), or while that
// may lie on a device read in the runtime stand-in "Logs", with the reason as the first line.
// -1 when no file could be made there.
int StartLogFile(const std::string& logFolder, const LogFileMaker& make, std::string& path);

// Watches the devices read: once the file standard output or error writes into may lie on one,
// both go to a file StartLogFile makes for its folder, and `moved` learns its path. Where no file
// can be made off the devices read, they go nowhere. Once per process is enough.
void MoveOutputOffReadDevices(LogFileMaker make, std::function<void(const std::string& path)> moved = {});

// A log made at start would land on a device the run is about to read before anything says so:
// standard output and error are held in a file of the runtime folder (in memory when that cannot
// be made). A run that reads no device cannot know which disk is about to be recovered, so its
// log stays there. At the first read of a device a file StartLogFile makes for the log folder
// takes what was held and the output from there on, and `placed` learns its path; with no file
// made the output goes on into the held log, which stays where it is. False when nothing could
// hold the output (nothing changed then). Once per process.
// `handedOver` names the held log a run of the desktop user left when it handed over to this one
// (HeldLogToHandOver): taken up when it is sound and lies in that user's own runtime folder, as
// it was then and at most its first mebibyte, so that run's lines, and those of whatever started
// this one, come first in this run's held log; it is removed then. `why`, when given, learns why
// a named one was not taken up.
bool HoldLogUntilFirstRead(const std::string& logFolder, LogFileMaker make,
                           std::function<void(const std::string& path)> placed = {}, const std::string& handedOver = {},
                           std::string* why = nullptr);
// Places a held log now when a device has been read (before the process ends without running
// its exit handlers); nothing when none is held. Without a read a log held in a file stays held.
void PlaceHeldLog();
// The folder of the file the log is held in, to show the user; nullopt when none is.
std::optional<std::string> HeldLogFolder();
// The held log's file, for a run that ends to hand over to another that takes it up; empty when
// nothing is held in a file. LeaveHeldLog, once the other run is started, keeps this process's
// end from writing it.
std::string HeldLogToHandOver();
void LeaveHeldLog();
// While the log is held, where a child started now writes its output: a pipe into the log, so
// that what the child writes follows the log when it is written; -1 when nothing is held (the
// child inherits the log itself).
int HeldLogForChildren();

}  // namespace foundation
