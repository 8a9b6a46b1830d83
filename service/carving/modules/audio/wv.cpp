// WavPack: blocks from the first one, then ID3v1 or APE tags.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts WavPack streams and finds their end by stepping from block to block. The header check
// validates the first block and sets expected_size to 0, so that data_check_wv starts at that same
// block. From then on expected_size is both the running total and the next position to read.
extern const file_hint file_hint_wv;

namespace {
const unsigned char kApeTag[] = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};

// Blocks, then the tags a player may have appended; anything else ends the file once the walk
// has passed the data already read.
data_check_t data_check_wv(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  const ModuleBytes view(buffer, buffer_size);
  for (;;) {
    const int64_t signedAt = ViewIndex(*file_recovery, buffer_size);
    // A position too near the end of the view waits for more data; expected_size is kept, so the
    // walk resumes there.
    if (signedAt < 0 || signedAt + 8 >= buffer_size) return data_check_continue;
    const auto at = static_cast<uint64_t>(signedAt);
    // The stored block size leaves out the first 8 bytes: 1000 moves on by 1008. An ID3v1 tag is
    // always 128 bytes, and an APE tag adds its 32-byte header to the stored size.
    if (view.Equals(at, "wvpk"))
      file_recovery->expected_size += uint64_t{view.Le32(at + 4)} + 8;
    else if (view.Equals(at, "TAG"))
      file_recovery->expected_size += 128;
    else if (view.Equals(at, kApeTag, sizeof(kApeTag)))
      file_recovery->expected_size += uint64_t{view.Le32(at + 12)} + 32;
    else
      return file_recovery->expected_size > file_recovery->file_size ? data_check_continue : data_check_stop;
  }
}

int header_check_wv(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                    file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // A non-zero block index at byte 16 belongs to a later block, not to the start of a file. The
  // block must also hold its own 32-byte header, so a stored size of 24 is the least accepted.
  if (!(header.Le32(16) == 0 && uint64_t{header.Le32(4)} + 8 >= 32)) return 0;
  accept_match(file_recovery_new, file_hint_wv.extension);
  file_recovery_new->min_size = uint64_t{header.Le32(4)} + 8;
  file_recovery_new->expected_size = 0;
  file_recovery_new->data_check = data_check_wv;
  return 1;
}

void register_header_check_wv(file_stats_entry* stats) {
  static const unsigned char wv_header[] = {'w', 'v', 'p', 'k'};
  register_header_check(0, wv_header, sizeof(wv_header), header_check_wv, stats);
}
}  // namespace

const file_hint file_hint_wv = {"wv", "WavPack, Hybrid Lossless Wavefile Compressor", 104857600,
                                register_header_check_wv};
