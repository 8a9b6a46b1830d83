// Holds a MountedVolume of the kind named by its argument (ext4, fat, exfat-fuse, fusefat) until
// it is killed: says "mounted <mount point>" once it has it, or "skip <why>" and ends.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "MountedVolume.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const struct {
    const char* name;
    MountedVolume::Kind kind;
  } kinds[] = {{"ext4", MountedVolume::Kind::Ext4},
               {"fat", MountedVolume::Kind::Fat},
               {"exfat-fuse", MountedVolume::Kind::ExfatFuse},
               {"fusefat", MountedVolume::Kind::Fusefat}};
  for (const auto& k : kinds) {
    if (std::strcmp(argv[1], k.name) != 0) continue;
    MountedVolume volume(k.kind);
    if (!volume.Skip().empty()) {
      std::printf("skip %s\n", volume.Skip().c_str());
      return 0;
    }
    std::printf("mounted %s\n", volume.Path().c_str());
    std::fflush(stdout);
    for (;;) ::pause();
  }
  return 2;
}
