// ConceptDraw documents: the first byte tells library, drawing and template apart.

#include "FormatModule.h"
#include "ModuleBytes.h"

// The signature stands at offset 12, which leaves byte 0 free to vary; the check uses it to choose
// the extension and never rejects by itself.
extern const file_hint file_hint_cdt;

namespace {
int header_check_cdt(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  const uint8_t kind = h.U8(0);
  // 0xEE gives "cdl" and 0xEF gives "cdd"; every other value falls through to "cdt".
  return accept_match(file_recovery_new, kind == 0xEE ? "cdl" : kind == 0xEF ? "cdd" : "cdt");
}

void register_header_check_cdt(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x43, 0x4F, 0x4E, 0x43, 0x45, 0x50, 0x54};
  register_header_check(12, header0, sizeof(header0), header_check_cdt, stats);
}
}  // namespace

const file_hint file_hint_cdt = {"cdt", "cdl/cdt/cdd Concept Draw", 2147483647, register_header_check_cdt};
