#include "VolumeProbe.h"

#include <blkid/blkid.h>

#include <memory>

namespace diskarbitration {
namespace {

struct ProbeDeleter {
  void operator()(blkid_probe probe) const { blkid_free_probe(probe); }
};
using ProbePtr = std::unique_ptr<std::remove_pointer_t<blkid_probe>, ProbeDeleter>;

}  // namespace

ProbeTags ProbeWithBlkid(const std::string& devicePath) {
  ProbeTags tags;
  ProbePtr probe(blkid_new_probe_from_filename(devicePath.c_str()));
  if (!probe) return tags;
  blkid_probe_enable_superblocks(probe.get(), 1);
  blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE |
                                                     BLKID_SUBLKS_VERSION | BLKID_SUBLKS_USAGE);
  blkid_probe_enable_partitions(probe.get(), 1);
  blkid_probe_set_partitions_flags(probe.get(), BLKID_PARTS_ENTRY_DETAILS);
  if (blkid_do_safeprobe(probe.get()) != 0) return tags;
  int count = blkid_probe_numof_values(probe.get());
  for (int i = 0; i < count; ++i) {
    const char* name = nullptr;
    const char* data = nullptr;
    size_t size = 0;
    if (blkid_probe_get_value(probe.get(), i, &name, &data, &size) != 0 || !name || !data) continue;
    // Values come with their terminating NUL counted in size.
    std::string value(data, size);
    while (!value.empty() && value.back() == '\0') value.pop_back();
    tags[name] = value;
  }
  return tags;
}

}  // namespace diskarbitration
