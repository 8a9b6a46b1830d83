// DIF digital video: fixed-size frames, each opening with the same header.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_dv;

namespace {
const unsigned char kFrameStart[] = {0x1F, 0x07, 0x00};

bool IsFrame(const ModuleBytes& bytes, uint64_t at) {
  return bytes.Equals(at, kFrameStart, sizeof(kFrameStart)) && bytes.Equals(at + 5, "xxx");
}

// PAL frames are marked in byte 3.
uint64_t FrameLength(const ModuleBytes& bytes, uint64_t at) { return (bytes.U8(at + 3) & 0x80) ? 144000 : 120000; }

data_check_t data_check_dv(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  return walk_records(buffer, buffer_size, file_recovery, 8, [](const ModuleBytes& view, uint64_t at) {
    return IsFrame(view, at) ? FrameLength(view, at) : 0;
  });
}

int header_check_dv(const unsigned char* buffer, unsigned int buffer_size, const struct file_recovery* file_recovery,
                    struct file_recovery* file_recovery_new) {
  if (!IsFrame(ModuleBytes(buffer, buffer_size), 0)) return 0;
  // Every frame of a stream looks like the start of another one.
  if (is_match_of(file_recovery, file_hint_dv)) return 0;
  accept_match(file_recovery_new, file_hint_dv.extension);
  file_recovery_new->expected_size = 0;
  file_recovery_new->data_check = data_check_dv;
  return 1;
}

void register_header_check_dv(file_stats_entry* stats) {
  register_header_check(0, kFrameStart, sizeof(kFrameStart), header_check_dv, stats);
}
}  // namespace

const file_hint file_hint_dv = {"dv", "DIF Digital Video", 2147483647, register_header_check_dv};
