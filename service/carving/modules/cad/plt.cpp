// Gerber GRAPHIX ADVANTAGE plots.

#include "FormatModule.h"

// Plots are recognized by a 44-byte signature at offset 2 and nothing else; the long text makes a
// chance match unlikely.
extern const file_hint file_hint_plt;

namespace {
int header_check_plt(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_plt.extension);
}

void register_header_check_plt(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x47, 0x65, 0x72, 0x62, 0x65, 0x72, 0x20, 0x53, 0x63, 0x69, 0x65,
                                          0x6E, 0x74, 0x69, 0x66, 0x69, 0x63, 0x20, 0x50, 0x72, 0x6F, 0x64,
                                          0x75, 0x63, 0x74, 0x73, 0x20, 0x47, 0x52, 0x41, 0x50, 0x48, 0x49,
                                          0x58, 0x20, 0x41, 0x44, 0x56, 0x41, 0x4E, 0x54, 0x41, 0x47, 0x45};
  // The search starts at 2 because the text does not open the file; whatever bytes 0 and 1 hold
  // has no effect on the match.
  register_header_check(2, header0, sizeof(header0), header_check_plt, stats);
}
}  // namespace

const file_hint file_hint_plt = {"plt", "Gerber Graphix Advantage", 2147483647, register_header_check_plt};
