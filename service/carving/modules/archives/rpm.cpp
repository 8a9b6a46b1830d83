// RPM packages: the lead's package type, signature type and name.

#include "FormatModule.h"
#include "ModuleBytes.h"

// After the five-byte signature at offset 0, the check tests fields of the lead and sets a minimum
// size, leaving the full length open.
extern const file_hint file_hint_rpm;

namespace {
constexpr uint64_t kLead = 128;

int header_check_rpm(const unsigned char* buffer, unsigned int buffer_size, const struct file_recovery*,
                     struct file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint8_t signature = header.U8(79);
  // Bytes 78 and 79 form one big-endian number, so the high byte must be zero and the low one 0, 1
  // or 5. Byte 10 is the name's first character, so an empty name is refused.
  if (header.Be16(6) > 1 || header.U8(78) != 0 || !(signature == 0 || signature == 1 || signature == 5) ||
      header.U8(10) == 0)
    return 0;
  accept_match(file_recovery_new, file_hint_rpm.extension);
  file_recovery_new->min_size = kLead;
  return 1;
}

void register_header_check_rpm(file_stats_entry* stats) {
  static const unsigned char rpm_header[] = {0xED, 0xAB, 0xEE, 0xDB, 0x03};
  register_header_check(0, rpm_header, sizeof(rpm_header), header_check_rpm, stats);
}
}  // namespace

const file_hint file_hint_rpm = {"rpm", "RPM package", 2147483647, register_header_check_rpm};
