// BitTorrent metainfo: the announce string's length follows.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts metainfo whose dictionary opens with the announce key and goes on with a digit.
extern const file_hint file_hint_torrent;

namespace {
int header_check_torrent(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                         file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // The signature fills bytes 0 to 10, so byte 11 starts the value. Bencoded strings begin with a
  // decimal length, so a value of another type is refused.
  if (!(h.U8(11) >= '0' && h.U8(11) <= '9')) return 0;
  return accept_match(file_recovery_new, file_hint_torrent.extension);
}

void register_header_check_torrent(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x64, 0x38, 0x3A, 0x61, 0x6E, 0x6E, 0x6F, 0x75, 0x6E, 0x63, 0x65};
  register_header_check(0, header0, sizeof(header0), header_check_torrent, stats);
}
}  // namespace

const file_hint file_hint_torrent = {"torrent", "Torrent", 2147483647, register_header_check_torrent};
