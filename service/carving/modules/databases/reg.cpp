// Windows registry hives: NT "regf" files and Windows 9x "CREG" files, whose data block the
// header points at.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises two hive formats, each with its own signature and check; both checks end in one
// shared accept step that sets the extension and the lower size bound.
extern const file_hint file_hint_reg;

namespace {
constexpr uint64_t kSmallestHive = 4096;

int accept_hive(file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_reg.extension);
  file_recovery_new->min_size = kSmallestHive;
  return 1;
}

int header_check_regf(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                      file_recovery* file_recovery_new) {
  // Only 0 and 1 pass for this field.
  if (ModuleBytes(buffer, buffer_size).Le32(28) > 1) return 0;
  return accept_hive(file_recovery_new);
}

int header_check_creg(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                      file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  const uint64_t data = h.Le32(8);
  // The test for fewer than 4 bytes comes first because buffer_size - 4 is unsigned and would
  // wrap. With 512 bytes, the marker may start no later than 508.
  if (buffer_size < 4 || data > buffer_size - 4 || !h.Equals(data, "RGDB")) return 0;
  return accept_hive(file_recovery_new);
}

void register_header_check_reg(file_stats_entry* stats) {
  register_header_check(0, "regf", 4, header_check_regf, stats);
  register_header_check(0, "CREG", 4, header_check_creg, stats);
}
}  // namespace

const file_hint file_hint_reg = {"reg", "Windows Registry", 2147483647, register_header_check_reg};
