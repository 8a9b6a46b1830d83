// VirtualBox disk images: fixed-size images give their length (data offset plus blocks); the
// key fields lie past the first 256 bytes, so only a caller that shows that far sees them.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_vdi;

namespace {
constexpr uint32_t kVersion = 0x00010001;
constexpr uint32_t kSmallestDataOffset = 512;
constexpr uint32_t kFixedImage = 2;

int header_check_vdi(const unsigned char* buffer, unsigned int buffer_size, const struct file_recovery*,
                     struct file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint32_t dataOffset = header.Le32(344);
  if (header.Le32(68) != kVersion || dataOffset < kSmallestDataOffset) return 0;
  if (header.Le32(76) != kFixedImage) return accept_match(file_recovery_new, file_hint_vdi.extension);
  const uint64_t blocks = uint64_t{header.Le32(376)} * header.Le32(384);
  return accept_sized(file_recovery_new, file_hint_vdi.extension, dataOffset + blocks);
}

void register_header_check_vdi(file_stats_entry* stats) {
  static const unsigned char vdi_header[] = {0x7F, 0x10, 0xDA, 0xBE};
  register_header_check(64, vdi_header, sizeof(vdi_header), header_check_vdi, stats);
}
}  // namespace

const file_hint file_hint_vdi = {"vdi", "Virtual desktop infrastructure 1.1", 2147483647, register_header_check_vdi};
