// AlphaCAM drawings and tool files; the version after the signature tells the kind.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Two signatures lead to one check, which compares the text again to tell tool files from
// drawings, then picks one of four extensions by the version.
extern const file_hint file_hint_amd;

namespace {
int header_check_amd(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // The text fills bytes 0 to 19 and the version is compared at 21, so byte 20 is not looked at.
  // Versions other than "1.08" give "amt".
  if (h.Equals(0, "Licom-APS Tool File ")) return accept_match(file_recovery_new, h.Equals(21, "1.08") ? "att" : "amt");
  // What is left matched the 16-byte signature, so the version follows it directly at 16.
  return accept_match(file_recovery_new, h.Equals(16, "1.19") ? "atd" : "amd");
}

void register_header_check_amd(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x4C, 0x69, 0x63, 0x6F, 0x6D, 0x2D, 0x41, 0x50,
                                          0x53, 0x20, 0x46, 0x69, 0x6C, 0x65, 0x20, 0x56};
  static const unsigned char header1[] = {0x4C, 0x69, 0x63, 0x6F, 0x6D, 0x2D, 0x41, 0x50, 0x53, 0x20,
                                          0x54, 0x6F, 0x6F, 0x6C, 0x20, 0x46, 0x69, 0x6C, 0x65, 0x20};
  register_header_check(0, header0, sizeof(header0), header_check_amd, stats);
  register_header_check(0, header1, sizeof(header1), header_check_amd, stats);
}
}  // namespace

const file_hint file_hint_amd = {"amd", "AlphaCAM (amd/amt/atd/att)", 2147483647, register_header_check_amd};
