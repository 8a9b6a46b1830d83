// VMware disks: the sparse extent headers of the old (COWD) and the current (KDMV) form.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Each of the two header forms has its own signature and field test, and both end in Accept, which
// fills in the new file's record. The true length is not worked out; one sector is only the least
// size.
extern const file_hint file_hint_vmdk;

namespace {
constexpr uint64_t kSector = 512;

int Accept(file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_vmdk.extension);
  file_recovery_new->min_size = kSector;
  return 1;
}

int header_check_cowd(const unsigned char* buffer, unsigned int buffer_size, const struct file_recovery*,
                      struct file_recovery* file_recovery_new) {
  // A zero in the 32-bit field at 16 refuses the block.
  return ModuleBytes(buffer, buffer_size).Le32(16) != 0 ? Accept(file_recovery_new) : 0;
}

int header_check_kdmv(const unsigned char* buffer, unsigned int buffer_size, const struct file_recovery*,
                      struct file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // Grain size and grain-table entries: an extent needs both.
  const uint64_t product = uint64_t{header.Le32(20)} * header.Le32(44);
  // The factors are multiplied in 64 bits, so the product is zero only if one of them is. In 32
  // bits, 65536 times 65536 would wrap to zero and refuse a valid header.
  return product != 0 ? Accept(file_recovery_new) : 0;
}

void register_header_check_vmdk(file_stats_entry* stats) {
  static const unsigned char cowd[] = {'C', 'O', 'W', 'D', 0x01, 0x00, 0x00, 0x00};
  register_header_check(0, cowd, sizeof(cowd), header_check_cowd, stats);
  // The version byte is part of the signature, so versions 1, 2 and 3 are registered one by one.
  for (unsigned char version = 1; version <= 3; ++version) {
    const unsigned char kdmv[] = {'K', 'D', 'M', 'V', version, 0x00, 0x00, 0x00};
    register_header_check(0, kdmv, sizeof(kdmv), header_check_kdmv, stats);
  }
}
}  // namespace

const file_hint file_hint_vmdk = {"vmd", "VMWare", 2199023255552, register_header_check_vmdk};
