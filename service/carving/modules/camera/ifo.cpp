// DVD navigation files: the last sector of the information file stands at 28.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognizes both kinds of DVD information file by twelve-byte signatures and takes the file size
// from the header.
extern const file_hint file_hint_ifo;

namespace {
int header_check_ifo(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Sectors count from 0, hence the extra 2048: a last sector of 5 gives 5 * 2048 + 2048 = 12288
  // bytes, six sectors. Widening to 64 bits before the multiplication keeps large sector numbers
  // from wrapping.
  return accept_sized(file_recovery_new, file_hint_ifo.extension, uint64_t{h.Be32(28)} * 2048 + 2048);
}

void register_header_check_ifo(file_stats_entry* stats) {
  static const unsigned char kHeaders[][12] = {
      {0x44, 0x56, 0x44, 0x56, 0x49, 0x44, 0x45, 0x4F, 0x2D, 0x56, 0x4D, 0x47},
      {0x44, 0x56, 0x44, 0x56, 0x49, 0x44, 0x45, 0x4F, 0x2D, 0x56, 0x54, 0x53},
  };
  for (const auto& header : kHeaders) register_header_check(0, header, sizeof(header), header_check_ifo, stats);
}
}  // namespace

const file_hint file_hint_ifo = {"ifo", "DVD Video manager or title set", 2147483647, register_header_check_ifo};
