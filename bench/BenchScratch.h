#pragma once
// The folders a picture benchmark runs in: its build (the programs it starts), a scratch folder of
// its own for the runtime files and a folder of disk images the service reads as devices; the
// environment that points the programs there is set before any is started.

#include <stdlib.h>

#include <filesystem>
#include <optional>

struct BenchScratch {
  std::filesystem::path build;
  std::filesystem::path scratch;
  std::filesystem::path disks;
};

inline std::optional<BenchScratch> MakeBenchScratch() {
  namespace fs = std::filesystem;
  BenchScratch made;
  made.build = fs::canonical("/proc/self/exe").parent_path().parent_path();
  char pattern[] = "/tmp/mirendale-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return std::nullopt;
  made.scratch = pattern;
  made.disks = made.scratch / "disks";
  fs::create_directory(made.disks);
  ::setenv("MIRENDALE_RUNTIME_DIR", made.scratch.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", made.scratch.c_str(), 1);
  ::setenv("MIRENDALE_DEVICE_DIR", made.disks.c_str(), 1);
  ::setenv("MIRENDALE_LIBEXEC_DIR", (made.build / "libexec").c_str(), 1);
  ::setenv("MIRENDALE_RESOURCE_DIR", (made.build / "share/mirendale").c_str(), 1);
  return made;
}
