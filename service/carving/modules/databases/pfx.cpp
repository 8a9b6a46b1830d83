// PKCS#12 key stores: a DER sequence whose length gives the size.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises a key store by a signature at offset 11, confirms the DER bytes in front of it, and
// computes the size from the outer length.
extern const file_hint file_hint_pfx;

namespace {
int header_check_pfx(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // The smallest length let through is 18, which makes 22 bytes, exactly where the signature ends.
  if (!(h.Equals(0, "\x30\x82", 2) && h.Equals(4, "\x02\x01\x03\x30\x82", 5) && h.Be16(2) > 17)) return 0;
  // The length leaves out its own 4-byte tag and length header: 2500 gives 2504.
  const uint64_t size = uint64_t{h.Be16(2)} + 4;
  return accept_sized(file_recovery_new, file_hint_pfx.extension, size);
}

void register_header_check_pfx(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
  register_header_check(11, header0, sizeof(header0), header_check_pfx, stats);
}
}  // namespace

const file_hint file_hint_pfx = {"pfx", "PKCS#12 keys", 2147483647, register_header_check_pfx};
