// IFF containers: AIFF/AIFC sound and ILBM pictures; the FORM chunk holds the whole file.

#include "FormatModule.h"
#include "ModuleBytes.h"

// The signature is shared by many IFF kinds, so the type at offset 8 picks the extension or
// refuses the block. The chunk size then gives the file's length for data_check_size.
extern const file_hint file_hint_aif;

namespace {
int header_check_aif(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint32_t size = header.Be32(4);
  // The size counts the four-byte type, so a smaller one cannot be right.
  if (size <= 3) return 0;
  const char* extension = nullptr;
  if (header.Equals(8, "AIF") && (header.U8(11) == 'F' || header.U8(11) == 'C'))
    extension = "aif";
  else if (header.Equals(8, "ILBMBMHD"))
    extension = "iff";
  else
    return 0;
  accept_match(file_recovery_new, extension);
  // The chunk size leaves out its own 8-byte header: 1000 means a file of 1008 bytes. The sum is
  // 64-bit so that the largest sizes do not wrap.
  file_recovery_new->expected_size = uint64_t{size} + 8;
  file_recovery_new->data_check = data_check_size;
  return 1;
}

void register_header_check_aif(file_stats_entry* stats) {
  static const unsigned char aif_header[] = {'F', 'O', 'R', 'M'};
  register_header_check(0, aif_header, sizeof(aif_header), header_check_aif, stats);
}
}  // namespace

const file_hint file_hint_aif = {"aif", "Audio Interchange File Format", 2147483647, register_header_check_aif};
