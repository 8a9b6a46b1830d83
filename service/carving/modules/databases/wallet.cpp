// Armory wallets.

#include "FormatModule.h"

// Recognises a wallet by an 8-byte signature at offset 0, its final zero byte included.
extern const file_hint file_hint_wallet;

namespace {
int header_check_wallet(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_wallet.extension);
}

void register_header_check_wallet(file_stats_entry* stats) {
  static const unsigned char header0[] = {0xBA, 0x57, 0x41, 0x4C, 0x4C, 0x45, 0x54, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_wallet, stats);
}
}  // namespace

// The check derives no size, so this hint supplies the only bound, 10 MiB.
const file_hint file_hint_wallet = {"wallet", "Armory bitcoin wallet", 10485760, register_header_check_wallet};
