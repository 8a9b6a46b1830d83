// Acronis True Image archives; the newer form closes with its header's marker reversed at the
// end of a 512-byte block.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Two signatures lead to two checks. The older form is accepted with no way to find its end, while
// the newer one gets a data check that counts whole blocks until it meets the closing marker.
extern const file_hint file_hint_tib;

namespace {
constexpr uint64_t kBlock = 512;
// These are the bytes of tib2_header in reverse order; change one and the other must follow.
const unsigned char kTrailer[] = {0x00, 0x00, 0x20, 0xA2, 0xB9, 0x24, 0xCE};

data_check_t data_check_tib(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  const ModuleBytes view(buffer, buffer_size);
  for (;;) {
    const int64_t at = ViewIndex(*file_recovery, buffer_size);
    // The sign is tested first because a negative index would become a huge number in the cast. A
    // block not yet fully in view is left for a later call.
    if (at < 0 || static_cast<uint64_t>(at) + kBlock > buffer_size) return data_check_continue;
    // Added before the marker is tested, so the closing block counts as part of the file. It is
    // also what moves the index on for the next round.
    file_recovery->expected_size += kBlock;
    // The marker fills the last seven bytes of the block, 505 to 511.
    if (view.Equals(static_cast<uint64_t>(at) + kBlock - sizeof(kTrailer), kTrailer, sizeof(kTrailer)))
      return data_check_stop;
  }
}

int header_check_tib(const unsigned char*, unsigned int, const struct file_recovery*,
                     struct file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_tib.extension);
}

int header_check_tib2(const unsigned char*, unsigned int, const struct file_recovery*,
                      struct file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_tib.extension);
  file_recovery_new->expected_size = 0;
  file_recovery_new->data_check = data_check_tib;
  return 1;
}

void register_header_check_tib(file_stats_entry* stats) {
  static const unsigned char tib_header[] = {0xB4, 0x6E, 0x68, 0x44};
  static const unsigned char tib2_header[] = {0xCE, 0x24, 0xB9, 0xA2, 0x20, 0x00, 0x00};
  register_header_check(0, tib_header, sizeof(tib_header), header_check_tib, stats);
  register_header_check(0, tib2_header, sizeof(tib2_header), header_check_tib2, stats);
}
}  // namespace

const file_hint file_hint_tib = {"tib", "Acronis True Image", 2147483647, register_header_check_tib};
