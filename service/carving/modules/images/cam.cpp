// Casio QV Digital Camera Image: recognised by its signature alone, without a size.

#include "FormatModule.h"

extern const file_hint file_hint_cam;

namespace {
int header_check_cam(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_cam.extension);
}

void register_header_check_cam(file_stats_entry* stats) {
  static const unsigned char cam_header[] = {0x07, 0x20, 'M', 'M'};
  register_header_check(0, cam_header, sizeof(cam_header), header_check_cam, stats);
}
}  // namespace

const file_hint file_hint_cam = {"cam", "Casio QV Digital Camera Image", 10485760, register_header_check_cam};
