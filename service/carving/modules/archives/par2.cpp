// Parity archives: packets, each opening with the packet magic and its own length.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises a set by its first packet and then follows it packet by packet. PacketLength serves
// both steps, so the header check and the walk agree on what a packet is.
extern const file_hint file_hint_par2;

namespace {
const unsigned char kPacketMagic[] = {'P', 'A', 'R', '2', 0x00, 'P', 'K', 'T'};
constexpr unsigned int kPacketStart = 16;
constexpr uint64_t kPacketHeader = 64;

// Zero stands for "no packet here". A length of 132 is returned as it is, while 134 (not a
// multiple of 4) and 12 (below 16) both give 0.
uint64_t PacketLength(const ModuleBytes& bytes, uint64_t at) {
  const uint64_t length = bytes.Le64(at + 8);
  return bytes.Equals(at, kPacketMagic, sizeof(kPacketMagic)) && length >= 16 && length % 4 == 0 ? length : 0;
}

data_check_t data_check_par2(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  return walk_records(buffer, buffer_size, file_recovery, kPacketStart, PacketLength);
}

int header_check_par2(const unsigned char* buffer, unsigned int buffer_size, const struct file_recovery* file_recovery,
                      struct file_recovery* file_recovery_new) {
  const uint64_t length = PacketLength(ModuleBytes(buffer, buffer_size), 0);
  // Every packet of a set being walked looks like the start of another set.
  if (length == 0 || is_match_of(file_recovery, file_hint_par2)) return 0;
  accept_match(file_recovery_new, file_hint_par2.extension);
  // The first packet plus 64 bytes is the least size: a length of 132 gives 196. A length near the
  // 64-bit limit is held at the maximum, since a wrapped sum would give a tiny minimum.
  file_recovery_new->min_size = length > UINT64_MAX - kPacketHeader ? UINT64_MAX : length + kPacketHeader;
  file_recovery_new->expected_size = 0;
  file_recovery_new->data_check = data_check_par2;
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_par2(file_stats_entry* stats) {
  register_header_check(0, kPacketMagic, sizeof(kPacketMagic), header_check_par2, stats);
}
}  // namespace

const file_hint file_hint_par2 = {"par2", "parchive", 2147483647, register_header_check_par2};
