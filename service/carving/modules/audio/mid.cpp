// Standard MIDI files: the header chunk, then track chunks up to the first foreign one.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts MIDI files with a plausible header and finds their end by walking the track chunks. The
// header check sets expected_size to the first chunk after the header. From there data_check_mid
// supplies walk_records with the length of each track.
extern const file_hint file_hint_mid;

namespace {
data_check_t data_check_mid(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  // The 8 covers the tag and length read here. A track of 1000 bytes at 14 gives 1008, so the next
  // is looked for at 1022; any other tag gives 0.
  return walk_records(buffer, buffer_size, file_recovery, 8, [](const ModuleBytes& view, uint64_t at) {
    return view.Equals(at, "MTrk") ? uint64_t{view.Be32(at + 4)} + 8 : 0;
  });
}

int header_check_mid(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // Formats 0, 1 and 2 pass, and a file without tracks is refused.
  if (!(header.Be16(8) <= 2 && header.Be16(10) != 0)) return 0;
  accept_match(file_recovery_new, file_hint_mid.extension);
  file_recovery_new->expected_size = 14;
  file_recovery_new->data_check = data_check_mid;
  return 1;
}

void register_header_check_mid(file_stats_entry* stats) {
  static const unsigned char mid_header[] = {'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06};
  register_header_check(0, mid_header, sizeof(mid_header), header_check_mid, stats);
}
}  // namespace

const file_hint file_hint_mid = {"mid", "MIDI Musical Instrument Digital Interface", 52428800,
                                 register_header_check_mid};
