// Steuer 2014/2015 tax return: the two copies of the version must agree; 19 and above is 2015.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Reads the version at 8 and again at 12, refuses the candidate when they differ, and otherwise
// lets the value choose the extension.
extern const file_hint file_hint_steuer2014;

namespace {
int header_check_steuer2014(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                            file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint32_t version = header.Le32(8);
  if (version != header.Le32(12)) return 0;
  // 18 gives steuer2014 and 19 gives steuer2015. Neither side has a further limit, so an agreeing
  // value is accepted however small or large.
  return accept_match(file_recovery_new, version >= 19 ? "steuer2015" : "steuer2014");
}

void register_header_check_steuer2014(file_stats_entry* stats) {
  static const unsigned char steuer_header[] = {0x52, 0x26, 0x53, 0x1A, 0x11, 0x01, 0x01, 0x00};
  register_header_check(0, steuer_header, sizeof(steuer_header), header_check_steuer2014, stats);
}
}  // namespace

const file_hint file_hint_steuer2014 = {"steuer2014", "Steuer 2014/2015", 104857600, register_header_check_steuer2014};
