// TiVo recordings: XML metadata follows the header.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognizes TiVo recordings by a seven-byte signature at offset 0, backed by a look for the XML
// declaration.
extern const file_hint file_hint_tivo;

namespace {
int header_check_tivo(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                      file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // The trailing space is part of the test: "<?xml version" passes, while "<?xml-stylesheet" does
  // not.
  if (!h.Equals(28, "<?xml ")) return 0;
  return accept_match(file_recovery_new, file_hint_tivo.extension);
}

void register_header_check_tivo(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x54, 0x69, 0x56, 0x6F, 0x00, 0x04, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_tivo, stats);
}
}  // namespace

const file_hint file_hint_tivo = {"TiVo", "TiVo video record", 2147483647, register_header_check_tivo};
