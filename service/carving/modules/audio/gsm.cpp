// GSM 06.10 speech: 33-byte frames, each starting with a byte D0 to DF. A one-byte signature,
// so the header check looks at every frame start of the first block.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_gsm;

namespace {
constexpr uint64_t kFrame = 33;
constexpr uint64_t kLastCheckedFrame = 4092;

bool IsFrameStart(uint8_t byte) { return (byte & 0xF0) == 0xD0; }

data_check_t data_check_gsm(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  return walk_records(buffer, buffer_size, file_recovery, kFrame,
                      [](const ModuleBytes& view, uint64_t at) { return IsFrameStart(view.U8(at)) ? kFrame : 0; });
}

int header_check_gsm(const unsigned char* buffer, unsigned int buffer_size, const struct file_recovery* file_recovery,
                     struct file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  for (uint64_t at = 0; at < file_recovery_new->block_size && at <= kLastCheckedFrame; at += kFrame) {
    const uint8_t byte = header.U8(at);
    if (byte != 0 && !IsFrameStart(byte)) return 0;
  }
  // One recording's frames all look like starts of further ones.
  if (is_match_of(file_recovery, file_hint_gsm)) return 0;
  accept_match(file_recovery_new, file_hint_gsm.extension);
  file_recovery_new->min_size = kFrame;
  file_recovery_new->expected_size = 0;
  file_recovery_new->data_check = data_check_gsm;
  return 1;
}

void register_header_check_gsm(file_stats_entry* stats) {
  for (unsigned char start = 0xD0; start <= 0xDF; ++start) {
    const unsigned char gsm_header[] = {start};
    register_header_check_probe_only(0, gsm_header, sizeof(gsm_header), header_check_gsm, stats);
  }
}
}  // namespace

const file_hint file_hint_gsm = {"gsm", "Group Speciale Mobile GSM 06.10", 2147483647, register_header_check_gsm};
