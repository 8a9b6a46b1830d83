// iNES ROM images: program and character banks after a 16-byte header.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Matches a four-byte signature at offset 0 and adds up the file's size from two bank counts.
extern const file_hint file_hint_nes;

namespace {
int header_check_nes(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // With 2 program banks and 1 character bank the size is 32768 + 8192 + 16 = 40976. Zero counts
  // leave the 16-byte header, which equals the minimum.
  const uint64_t size = uint64_t{h.U8(4)} * 16384 + uint64_t{h.U8(5)} * 8192 + 16;
  accept_sized(file_recovery_new, file_hint_nes.extension, size);
  file_recovery_new->min_size = 16;
  return 1;
}

void register_header_check_nes(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x4E, 0x45, 0x53, 0x1A};
  register_header_check(0, header0, sizeof(header0), header_check_nes, stats);
}
}  // namespace

const file_hint file_hint_nes = {"nes", "iNES/iNES 2.0 ROM image", 2147483647, register_header_check_nes};
