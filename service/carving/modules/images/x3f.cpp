// Sigma/Foveon X3 raw: non-zero dimensions and a right-angle rotation.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises Sigma raw pictures by a four-byte signature backed by header fields, since so short a
// match alone is weak evidence. No size is set here.
extern const file_hint file_hint_x3f;

namespace {
int header_check_x3f(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint32_t rotation = header.Le32(36);
  if (header.Le32(28) == 0 || header.Le32(32) == 0) return 0;
  // Rotation is compared in whole degrees, so 360 or a negative angle is refused.
  if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) return 0;
  return accept_match(file_recovery_new, file_hint_x3f.extension);
}

void register_header_check_x3f(file_stats_entry* stats) {
  register_header_check(0, "FOVb", 4, header_check_x3f, stats);
}
}  // namespace

const file_hint file_hint_x3f = {"x3f", "Sigma/Foveon X3 raw picture", 2147483647, register_header_check_x3f};
