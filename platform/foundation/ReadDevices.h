#pragma once
// The devices this process reads in this run, and the one rule every file it writes for itself
// follows: from the first read of a device until the process ends, nothing of its own (settings,
// logs, crash reports, caches, preview copies, scan records) goes onto that device, where it
// could overwrite the very data being recovered. What would land there goes to the runtime
// folder, which lies in memory.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "RuntimeFolder.h"

namespace foundation {

// Notes the device at the path (a block device, or a link to one) as read from now on. A regular
// file (a disk image) is not noted: writing other files cannot overwrite it.
void NoteDeviceRead(const std::string& devicePath);
// The same for an open descriptor.
void NoteDeviceReadByDescriptor(int fd);
void NoteDeviceNumberRead(dev_t device);

// The block devices noted so far.
std::vector<dev_t> DevicesRead();

// True when a write into the folder (or, while it does not exist, the nearest folder above it)
// may land on a device noted as read: it lies on one of them or on a device built on one, on a
// device one of them is built on, or on a device that cannot be told while any is read.
bool MayLandOnReadDevice(const std::string& folder);

// Why the folder may land on a device read, for a log line; empty when it may not.
std::string WhyOnReadDevice(const std::string& folder);

// The folder in the runtime folder that stands in for an own folder (settings "Config",
// caches "Cache", logs "Logs") while that one may land on a device read.
std::string RuntimeStandIn(const std::string& name);

// The folder to write the process's own files into: the folder itself, or its stand-in while
// the folder may land on a device read; nullopt when the stand-in may too (then nothing is written).
std::optional<std::string> OwnFilesFolder(const std::string& folder, const std::string& standIn);

// Makes the folder with its missing parents; the runtime folder itself only private (MakePrivateFolder).
bool CreateOwnFilesFolder(const std::string& folder);

// Runs after each device is first noted, on the noting thread, before the device is read: a log
// moves off it there. Listeners stay for the life of the process.
void WhenDeviceRead(std::function<void()> listener);

// Tests: forget the devices noted (listeners stay).
void ForgetDevicesRead();

}  // namespace foundation
