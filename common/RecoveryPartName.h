#pragma once
// The name a save writes under until the file is complete, beside the file it becomes. The
// service writes it where the target file system cannot hold an unnamed file; the application
// removes it when the service was lost during the save, and counts it as taken when it looks
// for a free name. The same target always gives the same part name, short enough for any
// file system.
#include <string>

std::string RecoveryPartPath(const std::string& targetPath);
