// MPEG transport streams: Blu-ray and camcorder streams of 192-byte packets (a 4-byte time
// stamp before each sync byte), and plain 188-byte packet streams.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Finds transport streams by a four-character mark deep in an early packet, then confirms them by
// requiring the sync byte at the packet step throughout the probe buffer. Stamped and plain
// packets have separate header checks and separate walkers, but share one hint. Both checks end in
// AcceptStream, which sets the expected size to 0 so that the walker counts packets from the start
// of the file. The walker stored in data_check is also how a check tells which kind of stream is
// being recovered.
extern const file_hint file_hint_m2ts;

namespace {
constexpr uint8_t kSync = 0x47;
constexpr uint64_t kStampedPacket = 192;
constexpr uint64_t kPlainPacket = 188;
constexpr uint64_t kStampBytes = 4;
// Both kinds of mark sit 19 bytes after a sync byte: 215 is 192 + 4 + 19, in the second stamped
// packet, and 395 is 2 * 188 + 19, in the third plain packet.
constexpr uint64_t kStreamMark = 215;
constexpr uint64_t kStreamMarkAgain = 232;
constexpr uint64_t kCamcorderMark = 395;

data_check_t data_check_m2ts(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  // The callback reads the 4-byte stamp's successor and nothing beyond it, hence 5 bytes per
  // record; 0 stands for no packet at this position.
  return walk_records(buffer, buffer_size, file_recovery, kStampBytes + 1, [](const ModuleBytes& view, uint64_t at) {
    return view.U8(at + kStampBytes) == kSync ? kStampedPacket : 0;
  });
}

data_check_t data_check_ts(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  return walk_records(buffer, buffer_size, file_recovery, 1,
                      [](const ModuleBytes& view, uint64_t at) { return view.U8(at) == kSync ? kPlainPacket : 0; });
}

// Tests the positions first, first + step and so on up to the end of the buffer; one wrong byte
// refuses the candidate. For stamped packets these are 4, 196, 388.
bool SyncedEvery(const ModuleBytes& header, uint64_t first, uint64_t step) {
  for (uint64_t at = first; at < header.Size(); at += step)
    if (header.U8(at) != kSync) return false;
  return true;
}

int AcceptStream(file_recovery* file_recovery_new, const char* extension, uint64_t packet, data_check_fn walker) {
  accept_match(file_recovery_new, extension);
  file_recovery_new->min_size = packet;
  file_recovery_new->expected_size = 0;
  file_recovery_new->data_check = walker;
  return 1;
}

// The guard compares the walker as well as the hint, because a plain stream has the same hint and
// must not block a stamped one.
int header_check_m2ts(const unsigned char* buffer, unsigned int buffer_size, const struct file_recovery* file_recovery,
                      struct file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  if (!SyncedEvery(header, kStampBytes, kStampedPacket)) return 0;
  // Every packet of a stream being walked looks like the start of another one.
  if (is_match_of(file_recovery, file_hint_m2ts) && file_recovery->data_check == data_check_m2ts) return 0;
  const char* extension = "ts";
  // The mark has to appear a second time, 17 bytes further on, for the more specific extensions;
  // otherwise the stream is plain "ts".
  if (header.Be32(kStreamMark) == header.Be32(kStreamMarkAgain))
    extension = header.Equals(kStreamMark, "SDVS") ? "tod" : "m2t";
  return AcceptStream(file_recovery_new, extension, kStampedPacket, data_check_m2ts);
}

int header_check_ts(const unsigned char* buffer, unsigned int buffer_size, const struct file_recovery* file_recovery,
                    struct file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // A new start is refused only while the plain walk's expected size equals the current file size,
  // that is, while the walk is in step with the data.
  if (file_recovery->data_check == data_check_ts && file_recovery->expected_size == file_recovery->file_size) return 0;
  if (!SyncedEvery(header, 0, kPlainPacket)) return 0;
  const char* extension = header.Equals(kCamcorderMark, "TSHV") ? "m2t" : "ts";
  return AcceptStream(file_recovery_new, extension, kPlainPacket, data_check_ts);
}

void register_header_check_m2ts(file_stats_entry* stats) {
  for (const char* mark : {"HDMV", "HDPR", "SDVS"})
    register_header_check(kStreamMark, mark, 4, header_check_m2ts, stats);
  register_header_check(kCamcorderMark, "TSHV", 4, header_check_ts, stats);
}
}  // namespace

const file_hint file_hint_m2ts = {"m2t", "Blu-ray MPEG-2", 2147483647, register_header_check_m2ts};
