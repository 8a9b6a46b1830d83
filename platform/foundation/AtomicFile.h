#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace foundation {

struct AtomicWriteOptions {
  // Mode of a new file; an existing file keeps its own.
  mode_t newFileMode = 0644;
  // Give the file to the desktop user (for files a root process makes in that user's home).
  bool handToDesktopUser = false;
};

// Replaces the file's contents all at once: a temporary file in the same folder is written,
// flushed to disk and renamed over the target, so readers and crashes see the old contents or
// the new ones, never a mix.
bool WriteFileAtomically(const std::string& path, std::string_view contents, const AtomicWriteOptions& options = {});

// The whole file, refusing anything larger than maxBytes; nullopt when unreadable.
std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes);

}  // namespace foundation
