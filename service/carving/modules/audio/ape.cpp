// Monkey's Audio: the header's layout changed with version 3980 (a descriptor comes first).

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises files that start with "MAC " and accepts them without setting a size. The
// registration ties that signature to header_check_ape, which reads the version at byte 4 and
// picks one of two field layouts. Both layouts must show one or two channels before accept_match
// is called.
extern const file_hint file_hint_ape;

namespace {
constexpr uint16_t kDescriptorVersion = 3980;

bool IsChannelCount(uint16_t channels) { return channels == 1 || channels == 2; }

int header_check_ape(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  if (header.Le16(4) < kDescriptorVersion) {
    if (!IsChannelCount(header.Le16(10)) || header.Le32(12) == 0 || header.Le32(24) == 0) return 0;
  } else {
    // The newer header follows the descriptor, whose length is at byte 8: with a length of 52 the
    // channel count is read at 52 + 18 = 70.
    const uint64_t descriptor = header.Le32(8);
    const uint32_t headerLength = header.Le32(20);
    if (descriptor < 52 || (headerLength != 0 && headerLength < 24)) return 0;
    // This length comes from the data and may point past the block, so the 24 bytes after it must
    // fit: a length of 52 needs a buffer of more than 76 bytes.
    if (descriptor + 24 >= buffer_size) return 0;
    if (!IsChannelCount(header.Le16(descriptor + 18))) return 0;
  }
  return accept_match(file_recovery_new, file_hint_ape.extension);
}

void register_header_check_ape(file_stats_entry* stats) {
  static const unsigned char ape_header[] = {'M', 'A', 'C', ' '};
  register_header_check(0, ape_header, sizeof(ape_header), header_check_ape, stats);
}
}  // namespace

const file_hint file_hint_ape = {"ape", "Monkey's Audio compressed format", 2147483647, register_header_check_ape};
