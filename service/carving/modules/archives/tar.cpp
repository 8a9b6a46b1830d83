// POSIX and GNU tar: the ustar magic stands past the bytes a header check is shown, so the
// deep scan never offers a position to this check.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_tar;

namespace {
constexpr uint64_t kMagic = 257;
constexpr uint64_t kChecksum = 148;
constexpr uint64_t kBlock = 512;

int header_check_tar(const unsigned char* buffer, unsigned int buffer_size, const struct file_recovery* file_recovery,
                     struct file_recovery* file_recovery_new) {
  const uint8_t first = ModuleBytes(buffer, buffer_size).U8(kChecksum);
  const bool octalOrBlank = (first >= '0' && first <= '7') || first == ' ' || (first >= '\t' && first <= '\r');
  // Every member header of an archive being walked looks like the start of another archive.
  if (!octalOrBlank || is_match_of(file_recovery, file_hint_tar)) return 0;
  accept_match(file_recovery_new, file_hint_tar.extension);
  file_recovery_new->min_size = kBlock;
  return 1;
}

void register_header_check_tar(file_stats_entry* stats) {
  static const unsigned char posix[] = {'u', 's', 't', 'a', 'r', 0x00};
  static const unsigned char gnu[] = {'u', 's', 't', 'a', 'r', ' ', ' ', 0x00};
  register_header_check(kMagic, posix, sizeof(posix), header_check_tar, stats);
  register_header_check(kMagic, gnu, sizeof(gnu), header_check_tar, stats);
}
}  // namespace

const file_hint file_hint_tar = {"tar", "tar archive", 2147483647, register_header_check_tar};
