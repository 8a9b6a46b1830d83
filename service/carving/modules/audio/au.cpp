// Sun/NeXT sound: sized by header and data lengths unless the writer left the data size open.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises ".snd" files and sizes them from their big-endian header. The header check first
// rejects implausible header sizes, encodings and channel counts, then splits on whether the data
// size is known. When it is known, the total goes into expected_size and data_check_size is
// installed to work with it.
extern const file_hint file_hint_au;

namespace {
constexpr uint32_t kSizeUnknown = 0xFFFFFFFF;
constexpr uint64_t kSmallest = 111;

int header_check_au(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                    file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint32_t headerSize = header.Be32(4);
  const uint32_t encoding = header.Be32(12);
  const uint32_t channels = header.Be32(20);
  if (headerSize <= 23 || encoding < 1 || encoding > 27 || channels < 1 || channels > 256) return 0;
  const uint32_t dataSize = header.Be32(8);
  // This must be tested before the sum, or the marker would be taken as a length of nearly 4 GiB.
  // This branch sets a minimum size but no expected size.
  if (dataSize == kSizeUnknown) {
    accept_match(file_recovery_new, file_hint_au.extension);
    file_recovery_new->min_size = kSmallest;
    return 1;
  }
  // Widened to 64 bits so the sum cannot wrap. A header of 24 and data of 1000 give 1024; data of
  // 80 gives 104, which is under the minimum and rejected.
  const uint64_t size = uint64_t{dataSize} + headerSize;
  if (size < kSmallest) return 0;
  accept_match(file_recovery_new, file_hint_au.extension);
  file_recovery_new->min_size = kSmallest;
  file_recovery_new->expected_size = size;
  file_recovery_new->data_check = data_check_size;
  return 1;
}

void register_header_check_au(file_stats_entry* stats) {
  static const unsigned char au_header[] = {'.', 's', 'n', 'd'};
  register_header_check(0, au_header, sizeof(au_header), header_check_au, stats);
}
}  // namespace

const file_hint file_hint_au = {"au", "Sun/NeXT audio data", 2147483647, register_header_check_au};
