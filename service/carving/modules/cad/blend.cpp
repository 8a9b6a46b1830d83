// Blender files: a 12-byte header, then blocks up to the "ENDB" block. The header tells the
// pointer width (and so the block header's length) and the byte order.

#include "FormatModule.h"
#include "ModuleBytes.h"

// The header check reads pointer width and byte order from bytes 7 and 8 and picks one of four
// walkers to match. The walker then goes from block to block, each step being the block header
// plus its data, until "ENDB" ends the file.
extern const file_hint file_hint_blend;

namespace {
constexpr uint64_t kFileHeader = 12;

// Both choices are template parameters because a walker is passed on as a plain function and gets
// no argument that tells them.
template <unsigned int HeaderBytes, bool Little>
data_check_t walk_blend(const unsigned char* buffer, unsigned int buffer_size, file_recovery* record) {
  return walk_blocks(buffer, buffer_size, record, HeaderBytes, [](const ModuleBytes& view, uint64_t at) {
    // The end block counts as its header alone; its length field is not read.
    if (view.Equals(at, "ENDB")) return BlockStep{HeaderBytes, true};
    const uint64_t data = Little ? view.Le32(at + 4) : view.Be32(at + 4);
    // The sum is 64 bits wide, so a large length cannot wrap. With a 24-byte header and 100 bytes
    // of data the next block is 124 further on.
    return BlockStep{HeaderBytes + data};
  });
}

data_check_t data_check_blend_le32(const unsigned char* buffer, unsigned int size, file_recovery* record) {
  return walk_blend<20, true>(buffer, size, record);
}
data_check_t data_check_blend_le64(const unsigned char* buffer, unsigned int size, file_recovery* record) {
  return walk_blend<24, true>(buffer, size, record);
}
data_check_t data_check_blend_be32(const unsigned char* buffer, unsigned int size, file_recovery* record) {
  return walk_blend<20, false>(buffer, size, record);
}
data_check_t data_check_blend_be64(const unsigned char* buffer, unsigned int size, file_recovery* record) {
  return walk_blend<24, false>(buffer, size, record);
}

int header_check_blend(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                       file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  const uint8_t width = h.U8(7);
  if (width != '_' && width != '-') return 0;
  // Any byte other than 'v' is taken as big-endian.
  const bool little = h.U8(8) == 'v';
  const data_check_fn walk = width == '_' ? (little ? data_check_blend_le32 : data_check_blend_be32)
                                          : (little ? data_check_blend_le64 : data_check_blend_be64);
  return accept_walked(file_recovery_new, file_hint_blend.extension, walk, kFileHeader);
}

void register_header_check_blend(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x42, 0x4C, 0x45, 0x4E, 0x44, 0x45, 0x52};
  register_header_check(0, header0, sizeof(header0), header_check_blend, stats);
}
}  // namespace

const file_hint file_hint_blend = {"blend", "blender", 2147483647, register_header_check_blend};
