// Synology encryption keys: 32 bytes.

#include "FormatModule.h"

// Recognises a key by its first 16 bytes and gives each match the same fixed size.
extern const file_hint file_hint_key;

namespace {
int header_check_key(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  // The size is a constant because nothing is read from the buffer; the signature already covers
  // the first half of these 32 bytes.
  const uint64_t size = uint64_t{32};
  return accept_sized(file_recovery_new, file_hint_key.extension, size);
}

void register_header_check_key(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x33, 0x32, 0x33, 0x33, 0x38, 0x32, 0x62, 0x33,
                                          0x63, 0x34, 0x66, 0x31, 0x63, 0x36, 0x64, 0x32};
  register_header_check(0, header0, sizeof(header0), header_check_key, stats);
}
}  // namespace

const file_hint file_hint_key = {"key", "Synology AES key", 2147483647, register_header_check_key};
