// Digital Imaging and Communications in Medicine (DICOM): recognised by its signature alone, without a size.

#include "FormatModule.h"

extern const file_hint file_hint_dcm;

namespace {
int header_check_dcm(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_dcm.extension);
}

void register_header_check_dcm(file_stats_entry* stats) {
  static const unsigned char dcm_header[] = {'D', 'I', 'C', 'M', 0x02, 0x00, 0x00, 0x00, 'U', 'L'};
  register_header_check(128, dcm_header, sizeof(dcm_header), header_check_dcm, stats);
}
}  // namespace

const file_hint file_hint_dcm = {"dcm", "Digital Imaging and Communications in Medicine (DICOM)", 2147483647,
                                 register_header_check_dcm};
