// Print Shop: the document's length big-endian at 28, after a 272-byte header.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_psf;

namespace {
int header_check_psf(const unsigned char* buffer, unsigned int buffer_size, const file_recovery* file_recovery,
                     struct file_recovery* file_recovery_new) {
  // A second header inside a psf match is part of that file.
  if (is_match_of(file_recovery, file_hint_psf) && header_ignored_adv(file_recovery, file_recovery_new) == 0) return 0;
  reset_file_recovery(file_recovery_new);
  file_recovery_new->extension = file_hint_psf.extension;
  file_recovery_new->expected_size = uint64_t{ModuleBytes(buffer, buffer_size).Be32(28)} + 272;
  file_recovery_new->data_check = data_check_size;
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_psf(file_stats_entry* stats) {
  register_header_check(12, "PSD5RDOC", 8, header_check_psf, stats);
}
}  // namespace

const file_hint file_hint_psf = {"psf", "Print Shop", 2147483647, register_header_check_psf};
