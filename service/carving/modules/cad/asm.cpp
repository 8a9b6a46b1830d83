// Pro/ENGINEER assemblies: text follows the signature.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Assemblies are accepted when the 16-byte signature at offset 0 is followed by four printable
// bytes; no length or end mark is looked for.
extern const file_hint file_hint_asm;

namespace {
int header_check_asm(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Covers bytes 16 to 19, directly after the signature. A match followed by binary data, such as
  // zeros, is turned down here.
  if (!h.Printable(16, 4)) return 0;
  return accept_match(file_recovery_new, file_hint_asm.extension);
}

void register_header_check_asm(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x23, 0x55, 0x47, 0x43, 0x3A, 0x32, 0x20, 0x41,
                                          0x53, 0x53, 0x45, 0x4D, 0x42, 0x4C, 0x59, 0x20};
  register_header_check(0, header0, sizeof(header0), header_check_asm, stats);
}
}  // namespace

const file_hint file_hint_asm = {"asm", "Pro/ENGINEER Assembly", 2147483647, register_header_check_asm};
