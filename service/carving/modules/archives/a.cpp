// ar archives and Debian packages: the first member header must end with its "`" LF.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Sorts Unix archives from Debian packages once the shared eight-byte magic has matched, so one
// signature serves both extensions.
extern const file_hint file_hint_a;

namespace {
int header_check_a(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                   file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // The magic takes 8 bytes and the first member header 60, so the header's closing bytes stand at
  // 66 and 67; 0x60 0x0A read little-endian gives 0x0A60.
  if (header.Le16(66) != 0x0A60) return 0;
  return accept_match(file_recovery_new, header.Equals(0, "!<arch>\ndebian") ? "deb" : "a");
}

void register_header_check_a(file_stats_entry* stats) {
  static const unsigned char a_header[] = {'!', '<', 'a', 'r', 'c', 'h', '>', 0x0A};
  register_header_check(0, a_header, sizeof(a_header), header_check_a, stats);
}
}  // namespace

const file_hint file_hint_a = {"a", "Unix Archive/Debian package", 2147483647, register_header_check_a};
