// LHa and LArc archives: the method name of the first member's header, then its header level.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Registers one signature per method name, all served by the same check, which confirms a hit from
// the level byte at offset 20.
extern const file_hint file_hint_lzh;

namespace {
constexpr uint64_t kLevelZeroFixedPart = 22;

int header_check_lzh(const unsigned char* buffer, unsigned int buffer_size, const struct file_recovery*,
                     struct file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint8_t level = header.U8(20);
  // A level 0 header must agree with its own size byte: with 8 at offset 21, byte 0 has to be 30.
  // The sum is 64-bit, so a large value cannot wrap round to a match.
  const bool known = level == 2 || (level == 1 && header.U8(19) == 0x20) ||
                     (level == 0 && header.U8(21) + kLevelZeroFixedPart == header.U8(0));
  return known ? accept_match(file_recovery_new, file_hint_lzh.extension) : 0;
}

void register_header_check_lzh(file_stats_entry* stats) {
  // The names stand at offset 2, after two bytes that differ between archives.
  for (const char* method :
       {"-lh0-", "-lh1-", "-lh2-", "-lh3-", "-lh4-", "-lh5-", "-lh6-", "-lh7-", "-lhd-", "-lzs-", "-lz4-"})
    register_header_check(2, method, 5, header_check_lzh, stats);
}
}  // namespace

const file_hint file_hint_lzh = {"lzh", "lzh/LArc archive", 2147483647, register_header_check_lzh};
