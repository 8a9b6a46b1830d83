// McAfee encrypted volumes: the volume closes with a dashed identifier text and a zero byte.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts on an 18-byte signature, then searches the data for the closing text. Each call of the
// data check works on a view whose second half is new, with file_size matching the middle of the
// view.
extern const file_hint file_hint_vault;

namespace {
constexpr uint64_t kClosingText = 28;
constexpr unsigned int kSmallestView = 8;

// The dashes are laid out as in the tail of a GUID: three groups of four characters, then twelve
// more at 16 to 27. The characters between the dashes are not tested.
bool ClosesAt(const ModuleBytes& view, uint64_t i) {
  return view.U8(i) == '-' && view.U8(i + 5) == '-' && view.U8(i + 10) == '-' && view.U8(i + 15) == '-' &&
         view.U8(i + kClosingText) == 0;
}

data_check_t data_check_vault(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  const ModuleBytes view(buffer, buffer_size);
  const uint64_t half = buffer_size / 2;
  if (buffer_size > kSmallestView && half >= kClosingText) {
    // Starting 28 bytes before the middle catches a text that straddles two views, with its zero
    // byte as the first new one. The half >= kClosingText test keeps this subtraction from
    // wrapping.
    for (uint64_t i = half - kClosingText; i + kClosingText < buffer_size; ++i) {
      if (!ClosesAt(view, i)) continue;
      // With file_size 4096, half 512 and i 500, the zero byte is at 528 and the size becomes
      // 4113, that byte included.
      file_recovery->expected_size = file_recovery->file_size + i + kClosingText + 1 - half;
      return data_check_stop;
    }
  }
  file_recovery->expected_size = file_recovery->file_size + half;
  return data_check_continue;
}

int header_check_vault(const unsigned char*, unsigned int, const struct file_recovery*,
                       struct file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_vault.extension);
  file_recovery_new->data_check = data_check_vault;
  return 1;
}

void register_header_check_vault(file_stats_entry* stats) {
  static const unsigned char vault_header[] = {'S', 'a', 'f', 'e', 'B', 'o', 'o',  't',  'E',
                                               'n', 'c', 'V', 'o', 'l', '1', 0x00, 0x01, 0x01};
  register_header_check(0, vault_header, sizeof(vault_header), header_check_vault, stats);
}
}  // namespace

const file_hint file_hint_vault = {"vault", "McAfee Anti-Theft/FileVault", 2147483647, register_header_check_vault};
