// AMR speech: a magic line, then frames whose length the header byte's mode gives.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts if the first frame header after the magic line looks sound, then steps from frame to
// frame through walk_records, which gets each length from the lambda.
extern const file_hint file_hint_amr;

namespace {
// The top bit and the two lowest bits must be clear in a frame header.
constexpr uint8_t kBadFrameBits = 0x83;
const uint64_t kFrameLength[] = {13, 14, 16, 18, 20, 21, 27, 32};

data_check_t data_check_amr(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  return walk_records(buffer, buffer_size, file_recovery, 4, [](const ModuleBytes& view, uint64_t at) -> uint64_t {
    const uint8_t frame = view.U8(at);
    if (frame & kBadFrameBits) return 0;
    // A zero header with three zero bytes after it is taken as padding, not speech, and gives no
    // length.
    if (frame == 0) return view.Zero(at + 1, 3) ? 0 : 13;
    // The mask leaves 0 to 7, which fits the eight entries: 0x3C gives index 7 and a frame of 32
    // bytes.
    return kFrameLength[(frame & 0x38) >> 3];
  });
}

int header_check_amr(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  if ((header.U8(6) & kBadFrameBits) != 0 || header.Zero(6, 4)) return 0;
  accept_match(file_recovery_new, file_hint_amr.extension);
  // Six bytes skip the magic line, so counting begins at the first frame.
  file_recovery_new->expected_size = 6;
  file_recovery_new->data_check = data_check_amr;
  return 1;
}

void register_header_check_amr(file_stats_entry* stats) {
  static const unsigned char amr_header[] = {'#', '!', 'A', 'M', 'R', 0x0A};
  register_header_check(0, amr_header, sizeof(amr_header), header_check_amr, stats);
}
}  // namespace

const file_hint file_hint_amr = {"amr", "Adaptive Multi-Rate", 2147483647, register_header_check_amr};
