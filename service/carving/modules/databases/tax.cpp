// TurboTax returns.

#include "FormatModule.h"

// Recognises a return by a 6-byte signature at offset 0, without further header tests.
extern const file_hint file_hint_tax;

namespace {
int header_check_tax(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_tax.extension);
}

void register_header_check_tax(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x54, 0x54, 0x46, 0x4E, 0x01, 0x01};
  register_header_check(0, header0, sizeof(header0), header_check_tax, stats);
}
}  // namespace

// With no size read from the header, the 100 MiB limit here is the only size given.
const file_hint file_hint_tax = {"tax", "Turbo Tax", 104857600, register_header_check_tax};
