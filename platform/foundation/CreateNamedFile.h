#pragma once

#include <sys/types.h>

#include <string>

namespace foundation {

// Creates a new file of that name in the folder (O_CREAT | O_EXCL | O_NOFOLLOW and the flags).
// FAT and exFAT refuse ':' in a name, each with an error of its own (EINVAL in the kernel, ENOENT
// through exfat-fuse, EPERM through fusefat): there the name with '-' in its place is tried once.
// The open descriptor, or -1 with errno set; `path` gets the path tried last.
int CreateNamedFile(const std::string& folder, const std::string& name, int flags, mode_t mode, std::string& path);

// Creates "<stem><extension>" as CreateNamedFile does or, where a file of that name is there,
// "<stem>-2<extension>", "-3" and on: a file another process made is never taken over.
int CreateNumberedFile(const std::string& folder, const std::string& stem, const std::string& extension, int flags,
                       mode_t mode, std::string& path);

}  // namespace foundation
