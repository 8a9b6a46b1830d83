// RED clips: blocks that begin with their big-endian size and an "R" tag; the "REO" block ends
// the clip. Only the first version's clips are walked.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognizes two generations of RED clips by the tag at 4 and a version mark at 10. The first
// generation is sized by a block walk, while the second is accepted without one.
extern const file_hint file_hint_r3d;

namespace {
constexpr unsigned int kBlockHeader = 8;

data_check_t data_check_r3d(const unsigned char* buffer, unsigned int buffer_size, file_recovery* record) {
  return walk_blocks(buffer, buffer_size, record, kBlockHeader, [](const ModuleBytes& view, uint64_t at) {
    const uint32_t size = view.Be32(at);
    // A size under 8 could not cover the block's own header, so it yields an empty step, as does a
    // tag that does not begin with "R".
    if (size < kBlockHeader || view.U8(at + 4) != 'R') return BlockStep{};
    // The closing block still carries its full size, so its bytes count towards the clip.
    return BlockStep{size, view.Equals(at + 5, "EO")};
  });
}

int header_check_r3d(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  if (h.Equals(4, "RED2")) {
    if (!h.Equals(10, "R2")) return 0;
    return accept_match(file_recovery_new, file_hint_r3d.extension);
  }
  if (h.Be32(0) < 8 || !h.Equals(10, "R1")) return 0;
  return accept_walked(file_recovery_new, file_hint_r3d.extension, data_check_r3d);
}

void register_header_check_r3d(file_stats_entry* stats) {
  static const unsigned char kHeaders[][4] = {
      {0x52, 0x45, 0x44, 0x31},
      {0x52, 0x45, 0x44, 0x32},
  };
  // The signatures sit at 4 because the first four bytes hold the block's size.
  for (const auto& header : kHeaders) register_header_check(4, header, sizeof(header), header_check_r3d, stats);
}
}  // namespace

const file_hint file_hint_r3d = {"r3d", "RED r3d camera", 2147483647, register_header_check_r3d};
