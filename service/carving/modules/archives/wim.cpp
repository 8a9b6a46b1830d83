// Windows imaging files: the header's resource entries (lookup table, XML data, boot metadata,
// integrity table) point into the file; the furthest end is the file's.

#include "FormatModule.h"
#include "ModuleBytes.h"

#include <algorithm>

extern const file_hint file_hint_wim;

namespace {
constexpr uint32_t kSmallestHeader = 208;
constexpr uint64_t kSizeBits = 0x00FFFFFFFFFFFFFFULL;  // the top byte holds flags
constexpr uint64_t kResources[] = {48, 72, 96, 124};

int header_check_wim(const unsigned char* buffer, unsigned int buffer_size, const struct file_recovery*,
                     struct file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint32_t headerSize = header.Le32(8);
  if (headerSize < kSmallestHeader) return 0;
  uint64_t end = headerSize;
  for (const uint64_t at : kResources) {
    const uint64_t size = header.Le64(at) & kSizeBits;
    if (size == 0) continue;
    const uint64_t offset = header.Le64(at + 8);
    end = std::max(end, offset > UINT64_MAX - size ? UINT64_MAX : offset + size);
  }
  return accept_sized(file_recovery_new, file_hint_wim.extension, end);
}

void register_header_check_wim(file_stats_entry* stats) {
  static const unsigned char wim_header[] = {'M', 'S', 'W', 'I', 'M', 0x00, 0x00, 0x00};
  register_header_check(0, wim_header, sizeof(wim_header), header_check_wim, stats);
}
}  // namespace

const file_hint file_hint_wim = {"wim", "Windows imaging (WIM) image", 2147483647, register_header_check_wim};
