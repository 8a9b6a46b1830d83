// LightWave objects and modo scenes: IFF forms whose type tells which; the form's length follows
// "FORM".

#include "FormatModule.h"
#include "ModuleBytes.h"

// Any form starting with the four signature bytes comes here; the check reads length and type,
// picks the extension and works out the file size.
extern const file_hint file_hint_lxo;

namespace {
int header_check_lxo(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  const uint64_t length = h.Be32(4);
  if (length < 3 || h.U8(8) != 'L' || h.U8(10) != 'O') return 0;
  const char* extension = h.U8(9) == 'W' ? "lwo" : h.U8(9) == 'X' ? "lxo" : nullptr;
  if (!extension) return 0;
  // The length leaves out the tag and the length field, four bytes each: 1000 gives a file of 1008
  // bytes.
  return accept_sized(file_recovery_new, extension, length + 8);
}

void register_header_check_lxo(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x46, 0x4F, 0x52, 0x4D};
  register_header_check(0, header0, sizeof(header0), header_check_lxo, stats);
}
}  // namespace

const file_hint file_hint_lxo = {"lxo", "lxo/lwo 3d model", 2147483647, register_header_check_lxo};
