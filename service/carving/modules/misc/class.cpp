// Java class files: a plausible major version and a constant pool.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises compiled Java classes by signature, major version and a non-empty constant pool,
// without a size.
extern const file_hint file_hint_class;

namespace {
int header_check_class(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                       file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Universal Mach-O binaries share this signature but hold a small architecture count here, such
  // as 2, which falls below 45. Byte order does not matter for the zero test at 8.
  if (!(h.Be16(6) >= 45 && h.Be16(6) <= 100 && h.Le16(8) != 0)) return 0;
  return accept_match(file_recovery_new, file_hint_class.extension);
}

void register_header_check_class(file_stats_entry* stats) {
  static const unsigned char header0[] = {0xCA, 0xFE, 0xBA, 0xBE};
  register_header_check(0, header0, sizeof(header0), header_check_class, stats);
}
}  // namespace

const file_hint file_hint_class = {"class", "Java Class", 2147483647, register_header_check_class};
