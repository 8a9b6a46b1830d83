// Maya scenes: IFF "FOR4" forms; binary scenes give their length, packages do not.

#include "FormatModule.h"
#include "ModuleBytes.h"

// The signatures stand at offset 8, so the check first confirms "FOR4" at 0, then separates
// packages, which get no size, from binary scenes, which do.
extern const file_hint file_hint_mb;

namespace {
int header_check_mb(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                    file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  if (!h.Equals(0, "FOR4")) return 0;
  if (h.Equals(8, "MPLEFOR4")) {
    accept_match(file_recovery_new, "mp");
    file_recovery_new->min_size = 16;
    return 1;
  }
  const uint64_t length = h.Be32(4);
  // The length counts from offset 8, and the signature already fills bytes 8 to 15.
  if (length < 8) return 0;
  accept_sized(file_recovery_new, file_hint_mb.extension, length + 8);
  file_recovery_new->min_size = 16;
  return 1;
}

void register_header_check_mb(file_stats_entry* stats) {
  static const unsigned char kHeaders[][8] = {
      {0x4D, 0x61, 0x79, 0x61, 0x46, 0x4F, 0x52, 0x34},
      {0x4D, 0x41, 0x59, 0x41, 0x46, 0x4F, 0x52, 0x34},
      {0x4D, 0x50, 0x4C, 0x45, 0x46, 0x4F, 0x52, 0x34},
  };
  // Each header is a reference to an array of eight bytes, so sizeof gives 8 and not a pointer's
  // size.
  for (const auto& header : kHeaders) register_header_check(8, header, sizeof(header), header_check_mb, stats);
}
}  // namespace

const file_hint file_hint_mb = {"mb", "Maya", 2147483647, register_header_check_mb};
