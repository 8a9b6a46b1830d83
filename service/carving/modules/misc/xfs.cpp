// XFS structures: a superblock sizes the file system; allocation-group headers and inodes are
// recognised and end at once.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises several structures by their magic at offset 0. A superblock must pass three
// consistency tests and is given a size; the other structures go through accept_structure, which
// makes their data check stop on its first call.
extern const file_hint file_hint_xfs;

namespace {
data_check_t data_check_stop_at_once(const unsigned char*, unsigned int, file_recovery*) { return data_check_stop; }

// Tests a stored size against its stored logarithm: 4096 passes with 12 and fails with 11. The
// bound on shift comes first because shifting a 64-bit value by 64 or more is undefined.
bool IsPowerOfTwo(uint64_t value, uint8_t shift) { return shift < 64 && value == uint64_t{1} << shift; }

int header_check_xfs_sb(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                        file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  if (!IsPowerOfTwo(h.Be32(4), h.U8(120)) || !IsPowerOfTwo(h.Be16(102), h.U8(121)) ||
      !IsPowerOfTwo(h.Be16(104), h.U8(122)))
    return 0;
  // The size is the 32-bit value at 4, already known to be a power of two.
  return accept_sized(file_recovery_new, file_hint_xfs.extension, h.Be32(4));
}

int accept_structure(file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_xfs.extension);
  file_recovery_new->data_check = data_check_stop_at_once;
  return 1;
}

int header_check_xfs_ag(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_structure(file_recovery_new);
  file_recovery_new->min_size = 512;
  return 1;
}

int header_check_xfs_inode(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                           file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Two letters are a weak signature, so byte 4 must be 2 and bytes 22 to 29 zero.
  if (h.U8(4) != 2 || !h.Zero(22, 8)) return 0;
  return accept_structure(file_recovery_new);
}

void register_header_check_xfs(file_stats_entry* stats) {
  register_header_check(0, "XFSB", 4, header_check_xfs_sb, stats);
  // The length 8 is passed explicitly, as these strings contain zero bytes.
  for (const char* header : {"XAGF\0\0\0\1", "XAGI\0\0\0\1", "ABTB\0\0\0\1", "ABTC\0\0\0\1", "IABT\0\0\0\1"})
    register_header_check(0, header, 8, header_check_xfs_ag, stats);
  register_header_check(0, "IN", 2, header_check_xfs_inode, stats);
}
}  // namespace

const file_hint file_hint_xfs = {"xfs", "xfs structure", 0, register_header_check_xfs};
