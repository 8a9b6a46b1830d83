// PCX bitmap: a one-byte signature, so the header's fields are checked one by one.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Weighs many header fields together, because a single signature byte turns up in all kinds of
// data. Any field out of range refuses the candidate; accept_match is reached only when all of
// them hold.
extern const file_hint file_hint_pcx;

namespace {
int header_check_pcx(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint8_t version = header.U8(1);
  const uint8_t encoding = header.U8(2);
  const uint8_t bits = header.U8(3);
  const uint16_t bytesPerLine = header.Le16(64);
  // Versions 0 and 2 to 5 pass, with encoding 0 or 1.
  if (version > 5 || version == 1 || encoding > 1) return 0;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return 0;
  // The picture's right and bottom edges must not lie before its left and top ones; equal edges
  // pass, as for a picture one pixel wide.
  if (header.U8(62) != 0 || header.Le16(8) < header.Le16(4) || header.Le16(10) < header.Le16(6)) return 0;
  if (bytesPerLine == 0 || bytesPerLine % 2 != 0) return 0;
  if (!header.Zero(72, 2) || !header.Zero(126, 2)) return 0;
  return accept_match(file_recovery_new, file_hint_pcx.extension);
}

void register_header_check_pcx(file_stats_entry* stats) {
  static const unsigned char pcx_header[] = {0x0A};
  register_header_check_probe_only(0, pcx_header, sizeof(pcx_header), header_check_pcx, stats);
}
}  // namespace

const file_hint file_hint_pcx = {"pcx", "PCX bitmap image", 2147483647, register_header_check_pcx};
