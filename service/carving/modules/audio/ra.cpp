// RealAudio: versions 3 and 4 keep the data length at different places.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts RealAudio files of two versions and computes the whole length from the header for
// data_check_size. The version at byte 5 decides where the lengths are read, and other versions
// are refused.
extern const file_hint file_hint_ra;

namespace {
int header_check_ra(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                    file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  if (header.U8(4) != 0) return 0;
  uint64_t size = 0;
  switch (header.U8(5)) {
    case 3:
      // The header length at byte 6 counts from byte 8, hence the 8: a header of 50 and data of
      // 1000 give 1058.
      size = 8 + uint64_t{header.Be32(18)} + header.Be16(6);
      break;
    case 4:
      if (!header.Equals(8, ".ra4")) return 0;
      // Here the same two lengths would give 40 + 1000 + 50 = 1090.
      size = 40 + uint64_t{header.Be32(12)} + header.Be16(18);
      break;
    default:
      return 0;
  }
  accept_match(file_recovery_new, file_hint_ra.extension);
  file_recovery_new->expected_size = size;
  file_recovery_new->data_check = data_check_size;
  return 1;
}

void register_header_check_ra(file_stats_entry* stats) {
  static const unsigned char ra_header[] = {'.', 'r', 'a', 0xFD};
  register_header_check(0, ra_header, sizeof(ra_header), header_check_ra, stats);
}
}  // namespace

const file_hint file_hint_ra = {"ra", "Real Audio", 2147483647, register_header_check_ra};
