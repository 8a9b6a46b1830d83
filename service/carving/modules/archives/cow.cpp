// QEMU copy-on-write images: the furthest table the header points at bounds the file.

#include "FormatModule.h"
#include "ModuleBytes.h"

#include <algorithm>

// Takes a minimum size from the table offsets in the image header, with one check serving versions
// 1 to 3. The version byte belongs to the signature, so the check can rely on it being one of
// these three.
extern const file_hint file_hint_cow;

namespace {
int header_check_cow(const unsigned char* buffer, unsigned int buffer_size, const struct file_recovery*,
                     struct file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint64_t backingFile = header.Be(8, 8);
  const uint64_t l1Table = header.Be(40, 8);
  uint64_t least = 0;
  // A version 1 header ends at 48, so the fields from there on are read for later versions only.
  if (header.U8(7) == 1) {
    least = std::max(backingFile, l1Table);
  } else if (l1Table > backingFile) {
    // With no backing file (offset 0) and a first-level table at 0x30000, min_size becomes 196608;
    // the fields at 48 and 64 aren't read in this case.
    least = l1Table;
  } else {
    const uint64_t refcountTable = header.Be(48, 8);
    least = refcountTable > backingFile ? refcountTable : std::max(backingFile, header.Be(64, 8));
  }
  accept_match(file_recovery_new, file_hint_cow.extension);
  file_recovery_new->min_size = least;
  return 1;
}

void register_header_check_cow(file_stats_entry* stats) {
  for (unsigned char version = 1; version <= 3; ++version) {
    const unsigned char cow_header[] = {'Q', 'F', 'I', 0xFB, 0x00, 0x00, 0x00, version};
    register_header_check(0, cow_header, sizeof(cow_header), header_check_cow, stats);
  }
}
}  // namespace

const file_hint file_hint_cow = {"cow", "Qemu Image", 2147483647, register_header_check_cow};
