// ZeroCad drawings: a run of fixed doubles in the header.

#include "FormatModule.h"
#include "ModuleBytes.h"

// The signature is only two bytes at offset 40, so the check compares four more pairs, one every
// eight bytes, before it accepts.
extern const file_hint file_hint_z2d;

namespace {
int header_check_z2d(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  static const unsigned char kFixed[][2] = {{0xC3, 0x40}, {0xBF, 0x40}, {0xBF, 0x40}, {0xB7, 0x40}};
  // The pairs stand at 48, 56, 64 and 72. The six bytes between one pair and the next are not
  // compared.
  for (uint64_t i = 0; i < 4; ++i)
    if (!h.Equals(48 + 8 * i, kFixed[i], 2)) return 0;
  return accept_match(file_recovery_new, file_hint_z2d.extension);
}

void register_header_check_z2d(file_stats_entry* stats) {
  static const unsigned char header0[] = {0xC3, 0x40};
  register_header_check(40, header0, sizeof(header0), header_check_z2d, stats);
}
}  // namespace

const file_hint file_hint_z2d = {"z2d", "ZeroCad", 2147483647, register_header_check_z2d};
