// Microsoft OneNote section: the file's length in the header after the format's GUID.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Takes the section's length from the little-endian field at 196 and leaves it in expected_size,
// with data_check_size set as the check on the data that follows. Candidates with too small a
// length are refused before the new record is touched.
extern const file_hint file_hint_one;

namespace {
// The length field fills bytes 196 to 199, so a file that holds it has at least 200.
constexpr uint64_t kSmallest = 200;

int header_check_one(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const uint32_t length = ModuleBytes(buffer, buffer_size).Le32(196);
  if (length < kSmallest) return 0;
  reset_file_recovery(file_recovery_new);
  file_recovery_new->extension = file_hint_one.extension;
  file_recovery_new->expected_size = length;
  file_recovery_new->data_check = data_check_size;
  file_recovery_new->min_size = kSmallest;
  return 1;
}

void register_header_check_one(file_stats_entry* stats) {
  static const unsigned char one_header[] = {0xE4, 0x52, 0x5C, 0x7B, 0x8C, 0xD8, 0xA7, 0x4D,
                                             0xAE, 0xB1, 0x53, 0x78, 0xD0, 0x29, 0x96, 0xD3};
  register_header_check(0, one_header, sizeof(one_header), header_check_one, stats);
}
}  // namespace

const file_hint file_hint_one = {"one", "Microsoft OneNote", 2147483647, register_header_check_one};
