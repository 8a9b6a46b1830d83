// Compiled Python modules of the releases whose magic numbers are listed; a code object follows.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts a compiled module when one of the listed four-byte magics is followed, at offset 8, by
// the start of a code object.
extern const file_hint file_hint_pyc;

namespace {
int header_check_pyc(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Bytes 4 to 7 lie between the magic and this test and are not checked. Byte 8 must be 'c' and
  // bytes 9 to 11 zero.
  if (h.U8(8) != 'c' || !h.Zero(9, 3)) return 0;
  return accept_match(file_recovery_new, file_hint_pyc.extension);
}

void register_header_check_pyc(file_stats_entry* stats) {
  static const unsigned char kMagics[][4] = {
      {0x99, 0x4E, 0x0D, 0x0A}, {0x87, 0xC6, 0x0D, 0x0A}, {0x2A, 0xEB, 0x0D, 0x0A}, {0x2D, 0xED, 0x0D, 0x0A},
      {0x3B, 0xF2, 0x0D, 0x0A}, {0x6D, 0xF2, 0x0D, 0x0A}, {0xB3, 0xF2, 0x0D, 0x0A}, {0xD1, 0xF2, 0x0D, 0x0A},
      {0x03, 0xF3, 0x0D, 0x0A}, {0x3B, 0x0C, 0x0D, 0x0A}, {0x4F, 0x0C, 0x0D, 0x0A}, {0x6C, 0x0C, 0x0D, 0x0A},
      {0x9E, 0x0C, 0x0D, 0x0A}, {0xEE, 0x0C, 0x0D, 0x0A},
  };
  // Binding by reference keeps the array type, so sizeof(magic) is 4; a copy through auto would
  // give a pointer's size.
  for (const auto& magic : kMagics) register_header_check(0, magic, sizeof(magic), header_check_pyc, stats);
}
}  // namespace

const file_hint file_hint_pyc = {"pyc", "Python Compiled Script", 2147483647, register_header_check_pyc};
