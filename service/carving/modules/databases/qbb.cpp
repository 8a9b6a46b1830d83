// QuickBooks backups and company files. Backups hold a chain of records; one of them gives the
// length of the data that follows the chain.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_qbb;

namespace {
constexpr uint64_t kRecordHeader = 30;

int header_check_qbb(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  if (h.U8(14) != 0x45 || h.U8(15) != 0x86) return 0;
  uint64_t at = 0;
  uint64_t data = 0;
  for (; at + kRecordHeader < buffer_size && h.U8(at) == 0x45 && h.U8(at + 1) == 0x86; at += h.Le16(at + 4) + 8)
    if (h.Le16(at + 2) == 2) data = h.Le32(at + 14);
  if (data == 0) return 0;
  return accept_sized(file_recovery_new, h.Le16(6) == 1 ? "qbmb" : "qbb", data + at);
}

// The company file's length in KiB units spread over four bytes.
int header_check_qbw(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  if (!h.Equals(96, "MAUI")) return 0;
  const uint64_t size = ((uint64_t{h.U8(52)} << 10) | (uint64_t{h.U8(53)} << 18) | (uint64_t{h.U8(54)} << 26)) +
                        (uint64_t{h.U8(55)} << 34) + 1024;
  return accept_sized(file_recovery_new, "qbw", size);
}

// Sybase-based company files: the marker lies past a header probe, read through the bounded view.
int header_check_qbw_sybase(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                            file_recovery* file_recovery_new) {
  if (!ModuleBytes(buffer, buffer_size).Equals(2170, "Sybase")) return 0;
  return accept_match(file_recovery_new, "qbw");
}

void register_header_check_qbb(file_stats_entry* stats) {
  static const unsigned char backup[] = {0x45, 0x86, 0x00, 0x00, 0x06, 0x00, 0x02, 0x00};
  static const unsigned char mobile[] = {0x45, 0x86, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00};
  static const unsigned char company[] = {0x56, 0x00, 0x00, 0x00};
  static const unsigned char sybase[] = {0x5E, 0xBA, 0x7A, 0xDA};
  register_header_check(0, backup, sizeof(backup), header_check_qbb, stats);
  register_header_check(0, mobile, sizeof(mobile), header_check_qbb, stats);
  register_header_check(4, company, sizeof(company), header_check_qbw, stats);
  register_header_check(20, sybase, sizeof(sybase), header_check_qbw_sybase, stats);
}
}  // namespace

const file_hint file_hint_qbb = {"qbb", "Quickbooks (qbb/qbw)", 2147483647, register_header_check_qbb};
