// Paint Shop Pro image: from version 4 on, a chain of blocks marked 7E "BK" 00 after the header.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises Paint Shop Pro images and, for newer ones, finds their end by following the block
// chain. The registered signature leads to header_check_psp, which also demands a block marker at
// 36. From version 4 on it installs data_check_psp, which steps from block to block through
// walk_records, starting from the expected_size set in the header check.
extern const file_hint file_hint_psp;

namespace {
constexpr unsigned int kBlockHeader = 10;
const unsigned char kBlockMarker[] = {0x7E, 'B', 'K', 0x00};

data_check_t data_check_psp(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  return walk_records(buffer, buffer_size, file_recovery, kBlockHeader, [](const ModuleBytes& view, uint64_t at) {
    // The stored length excludes the 10 header bytes, so they are added: a block at 36 storing 32
    // spans 42 bytes and the next starts at 78. Widening to 64 bits first keeps a length near 4
    // GiB from wrapping.
    return view.Equals(at, kBlockMarker, sizeof(kBlockMarker)) ? uint64_t{view.Le32(at + 6)} + kBlockHeader : 0;
  });
}

int header_check_psp(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  if (!header.Equals(36, kBlockMarker, sizeof(kBlockMarker))) return 0;
  accept_match(file_recovery_new, file_hint_psp.extension);
  if (header.Le16(32) >= 4) {
    // The first block starts at 36, after the 32 signature bytes and four version bytes, so the
    // walk has to begin there.
    file_recovery_new->expected_size = 36;
    file_recovery_new->data_check = data_check_psp;
    file_recovery_new->file_check = file_check_module_end;
  }
  return 1;
}

void register_header_check_psp(file_stats_entry* stats) {
  static const unsigned char psp_header[] = {'P', 'a', 'i', 'n',  't',  ' ',  'S',  'h',  'o',  'p', ' ',
                                             'P', 'r', 'o', ' ',  'I',  'm',  'a',  'g',  'e',  ' ', 'F',
                                             'i', 'l', 'e', 0x0A, 0x1A, 0x00, 0x00, 0x00, 0x00, 0x00};
  register_header_check(0, psp_header, sizeof(psp_header), header_check_psp, stats);
}
}  // namespace

const file_hint file_hint_psp = {"psp", "Paint Shop Pro Image File", 2147483647, register_header_check_psp};
