/*
 * Derives the part path from the target path alone, by hashing the file name and keeping its
 * folder.
 */
#include "RecoveryPartName.h"

#include <cstdint>
#include <cstdio>

std::string RecoveryPartPath(const std::string& targetPath) {
  const size_t slash = targetPath.rfind('/');
  // The slash stays with the folder: "/a/b.txt" gives "/a/" and "b.txt".
  const std::string folder = slash == std::string::npos ? std::string() : targetPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
  // FNV-1a of the name: stable across both programs and runs.
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : name) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  // The name takes 11 + 16 + 5 = 32 characters, plus the terminator.
  char part[48];
  std::snprintf(part, sizeof part, ".mirendale-%016llx.part", static_cast<unsigned long long>(hash));
  return folder + part;
}
