// OpenCanvas Image: a chain of blocks, each an "O" and three capital letters, then its length.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Sizes the file by following its chain of blocks. The header check looks ahead to the second
// block where it can, then leaves expected_size at 0 so that the walk counts the first block too.
extern const file_hint file_hint_oci;

namespace {
constexpr unsigned int kBlockHeader = 8;

bool IsBlockMarker(const ModuleBytes& bytes, uint64_t at) {
  if (bytes.U8(at) != 'O') return false;
  for (uint64_t i = 1; i < 4; ++i)
    if (bytes.U8(at + i) < 'A' || bytes.U8(at + i) > 'Z') return false;
  return true;
}

data_check_t data_check_oci(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  return walk_records(buffer, buffer_size, file_recovery, kBlockHeader, [](const ModuleBytes& view, uint64_t at) {
    // The stored length leaves out the 8-byte block header, so it is added, in 64 bits to avoid
    // wrapping. A real block thus gives at least 8, and 0 can only mean that no block starts here.
    return IsBlockMarker(view, at) ? uint64_t{view.Le32(at + 4)} + kBlockHeader : 0;
  });
}

int header_check_oci(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint64_t next = header.Le32(4);
  // The signature fixes the length at 48, the code of '0', so the second marker is at 56. It is
  // tested only if its whole header lies in the buffer, from 64 bytes on.
  if (next + 16 <= buffer_size && !IsBlockMarker(header, next + 8)) return 0;
  reset_file_recovery(file_recovery_new);
  file_recovery_new->extension = file_hint_oci.extension;
  file_recovery_new->expected_size = 0;
  file_recovery_new->data_check = data_check_oci;
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_oci(file_stats_entry* stats) {
  static const unsigned char oci_header[] = {'O', 'P', 'I', 'M', '0', 0x00, 0x00, 0x00};
  register_header_check(0, oci_header, sizeof(oci_header), header_check_oci, stats);
}
}  // namespace

const file_hint file_hint_oci = {"oci", "OpenCanvas Image", 2147483647, register_header_check_oci};
