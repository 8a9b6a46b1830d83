// eCryptfs files: the header's marker pair and the plain-text length.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_ecryptfs;

namespace {
int header_check_ecryptfs(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                          file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  if (!((header.Le32(8) ^ header.Le32(12)) == 0xF5B7813C && header.Be(0, 8) >= 23)) return 0;
  accept_match(file_recovery_new, file_hint_ecryptfs.extension);
  file_recovery_new->min_size = header.Be(0, 8);
  file_recovery_new->expected_size = header.Be(0, 8);
  return 1;
}

void register_header_check_ecryptfs(file_stats_entry* stats) {
  static const unsigned char ecryptfs_header[] = {0x00, 0x00};
  // Its signature is all zeros: only its check, which reads the probe alone, turns empty space away.
  register_header_check_probe_only(0, ecryptfs_header, sizeof(ecryptfs_header), header_check_ecryptfs, stats);
}
}  // namespace

const file_hint file_hint_ecryptfs = {"ecr", "Encrypted file by eCryptfs", 2147483647, register_header_check_ecryptfs};
