// tcpdump captures (little-endian).

#include "FormatModule.h"

// Accepts captures under two six-byte signatures at offset 0, both served by the same check.
extern const file_hint file_hint_pcap;

namespace {
int header_check_pcap(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_pcap.extension);
}

void register_header_check_pcap(file_stats_entry* stats) {
  static const unsigned char header0[] = {0xD4, 0xC3, 0xB2, 0xA1, 0x01, 0x00};
  // Differs from header0 in byte 4 alone, 2 instead of 1. The check cannot tell which one matched,
  // and both get the extension "pcp".
  static const unsigned char header1[] = {0xD4, 0xC3, 0xB2, 0xA1, 0x02, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_pcap, stats);
  register_header_check(0, header1, sizeof(header1), header_check_pcap, stats);
}
}  // namespace

const file_hint file_hint_pcap = {"pcp", "tcpdump capture file", 2147483647, register_header_check_pcap};
