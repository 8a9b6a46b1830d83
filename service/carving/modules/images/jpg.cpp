// JPEG: the header check walks the markers of the first bytes up to the start of scan; the data
// checks walk the segments and then the entropy-coded data up to the end-of-image marker. A
// multi-picture index (APP2 "MPF") sizes the file to the end of its last picture.

#include "FormatModule.h"
#include "ModuleBytes.h"

#include <algorithm>

extern const file_hint file_hint_jpg;
extern const file_hint file_hint_indd;

namespace {
constexpr uint64_t kXmpNamespaceLength = 24;
constexpr uint64_t kMpfData = 8;  // marker, length and "MPF" 00 before the index

void jpg_end_check(file_recovery*) {}
void jpg_mpf_end_check(file_recovery*) {}

data_check_t data_check_jpg(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery);

// A DHT segment at p: each table's class byte and the sum of its 16 counts must be sane, and the
// tables must end exactly at the segment's end (or run out of bytes first).
bool HuffmanTablesFit(const ModuleBytes& bytes, uint64_t p) {
  const uint64_t length = bytes.Be16(p + 2);
  if (length + 2 <= 17) return false;
  const uint64_t end = p + length + 2;
  uint64_t table = p + 4;
  while (table < bytes.Size() && table < end) {
    if (bytes.U8(table) & 0xEC) return false;
    uint64_t sum = 0;
    for (uint64_t i = 1; i <= 16 && table + i < bytes.Size(); ++i) sum += bytes.U8(table + i);
    if (sum > 255) return false;
    table += sum + 17;
  }
  return table <= end;
}

// The largest end of the pictures of a multi-picture index; 0 when the index is not sound.
// base: the file offset of the index's byte-order mark.
uint64_t MultiPictureSize(const ModuleBytes& data, uint64_t base) {
  bool bigEndian;
  if (data.Equals(0, "MM\x00\x2A", 4))
    bigEndian = true;
  else if (data.Equals(0, "II\x2A\x00", 4))
    bigEndian = false;
  else
    return 0;
  const auto u16 = [&](uint64_t at) { return bigEndian ? data.Be16(at) : data.Le16(at); };
  const auto u32 = [&](uint64_t at) { return bigEndian ? data.Be32(at) : data.Le32(at); };
  const uint64_t ifd = u32(4);
  if (ifd + 2 >= data.Size()) return 0;
  const uint64_t entries = u16(ifd);
  if (entries == 0) return 0;
  uint64_t images = 0;
  uint64_t list = 0;
  for (uint64_t k = 0; k < entries; ++k) {
    const uint64_t entry = ifd + 2 + 12 * k;
    if (!data.Fits(entry, 12)) return 0;
    const uint16_t tag = u16(entry);
    const uint16_t type = u16(entry + 2);
    const uint64_t count = u32(entry + 4);
    if (tag == 0xB000 && (type != 7 || count != 4)) return 0;
    if (tag == 0xB001) {
      if (type != 4 || count != 1) return 0;
      images = u32(entry + 8);
    }
    if (tag == 0xB002) {
      if (type != 7 || count != 16 * images) return 0;
      list = u32(entry + 8);
    }
  }
  if (!data.Fits(list, 16 * images)) return 0;
  uint64_t largest = 0;
  for (uint64_t i = 0; i < images; ++i) {
    const uint64_t offset = u32(list + 16 * i + 8);
    const uint64_t end = offset + u32(list + 16 * i + 4) + (offset != 0 ? base : 0);
    largest = std::max(largest, end);
  }
  return largest;
}

data_check_t data_check_jpg_entropy(const unsigned char* buffer, unsigned int buffer_size,
                                    file_recovery* file_recovery) {
  if (file_recovery->expected_size < 2) {
    file_recovery->data_check = data_check_jpg;
    return data_check_jpg(buffer, buffer_size, file_recovery);
  }
  const ModuleBytes view(buffer, buffer_size);
  for (;;) {
    const int64_t at = ViewIndex(*file_recovery, buffer_size);
    if (at < 1 || at >= static_cast<int64_t>(buffer_size)) return data_check_continue;
    const auto i = static_cast<uint64_t>(at);
    if (view.U8(i - 1) == 0xFF) {
      const uint8_t code = view.U8(i);
      if (code == 0xC4 || code == 0xDA) {
        // Another table or scan: a progressive picture, whose end this walk cannot find.
        file_recovery->expected_size = 0;
        file_recovery->data_check = nullptr;
        return data_check_continue;
      }
      if (code == 0xD9) {
        file_recovery->expected_size += 1;
        return data_check_stop;
      }
      if (code != 0x00 && (code < 0xD0 || code > 0xD7)) {
        file_recovery->error_offset = file_recovery->expected_size;
        return data_check_stop;
      }
    }
    file_recovery->expected_size += 1;
  }
}

data_check_t data_check_jpg(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  const ModuleBytes view(buffer, buffer_size);
  if (file_recovery->expected_size == 0) file_recovery->expected_size = 2;
  for (;;) {
    const int64_t at = ViewIndex(*file_recovery, buffer_size);
    if (at < 0 || at + 4 >= static_cast<int64_t>(buffer_size)) return data_check_continue;
    const auto i = static_cast<uint64_t>(at);
    if (view.U8(i) != 0xFF) return data_check_stop;
    const uint8_t marker = view.U8(i + 1);
    if (marker == 0xFF) {
      file_recovery->expected_size += 1;
      continue;
    }
    const uint64_t cursor = file_recovery->expected_size;
    const uint64_t length = view.Be16(i + 2);
    file_recovery->expected_size = cursor + length + 2;
    if (marker == 0xE2 && view.Fits(i + 4, 4) && view.Equals(i + 4, "MPF\0", 4)) {
      if (i >= buffer_size / 2) {
        // Read the index whole in the next view.
        file_recovery->expected_size = cursor;
        return data_check_continue;
      }
      if (length > 12) {
        const uint64_t start = i + kMpfData;
        const uint64_t size = std::min<uint64_t>(length - 8, buffer_size - start);
        const uint64_t end = MultiPictureSize(ModuleBytes(buffer + start, size), cursor + kMpfData);
        if (end != 0) {
          file_recovery->expected_size = end;
          file_recovery->data_check = data_check_size;
          file_recovery->file_check = jpg_mpf_end_check;
          return data_check_continue;
        }
      }
    } else if (marker == 0xDA) {
      file_recovery->data_check = data_check_jpg_entropy;
      return data_check_jpg_entropy(buffer, buffer_size, file_recovery);
    } else if (marker == 0xC0) {
      if (length < 8) return data_check_stop;
      const uint8_t components = view.U8(i + 9);
      if (view.U8(i + 4) != 8 || (view.U8(i + 7) == 0 && view.U8(i + 8) == 0) || components == 0 ||
          length < 3u * components + 8)
        return data_check_stop;
    } else if (marker == 0xC4) {
      if (!HuffmanTablesFit(view, i)) return data_check_stop;
    }
  }
}

// Height and width of the first frame header among the first bytes; 0 when there is none.
void FrameSize(const ModuleBytes& header, uint64_t& width, uint64_t& height) {
  width = height = 0;
  uint64_t at = 2;
  while (at + 8 < header.Size() && header.U8(at) == 0xFF) {
    const uint8_t marker = header.U8(at + 1);
    if (marker == 0xFF) {
      at += 1;
    } else if (marker == 0xC0) {
      height = header.Be16(at + 5);
      width = header.Be16(at + 7);
      return;
    } else {
      at += 2 + uint64_t{header.Be16(at + 2)};
    }
  }
}

// A JPEG header inside the current match that is most likely a thumbnail or a metadata block of
// that picture, not a new picture.
bool InsideCurrentMatch(const ModuleBytes& header, const file_recovery* file_recovery,
                        const struct file_recovery* file_recovery_new) {
  const bool ignored = header_ignored_adv(file_recovery, file_recovery_new) == 0;
  if (is_match_of(file_recovery, file_hint_indd)) return ignored;
  if (!is_match_of(file_recovery, file_hint_jpg) || !ignored) return false;
  uint64_t width;
  uint64_t height;
  FrameSize(header, width, height);
  const uint8_t app = header.U8(3);
  const auto small = [](uint64_t v) { return v >= 1 && v <= 199; };
  return (file_recovery->file_size <= 1024 && app == 0xEC) ||
         (file_recovery->file_size <= 4096 && app == 0xE0 && small(width) && small(height)) ||
         (app == 0xE1 && header.Equals(6, "http://ns.adobe.com/xap/", kXmpNamespaceLength)) ||
         file_recovery->file_check == jpg_mpf_end_check;
}

bool ApplicationMarkerFits(const ModuleBytes& header) {
  switch (header.U8(3)) {
    case 0xC4:
    case 0xDB:
      return false;
    case 0xE0:
      return header.Equals(6, "JF");
    case 0xE1:
      return header.Equals(6, "Exif");
    case 0xFE:
      return IsPrintable(header.U8(6)) && IsPrintable(header.U8(7));
    default:
      return true;
  }
}

int header_check_jpg(const unsigned char* buffer, unsigned int buffer_size, const file_recovery* file_recovery,
                     struct file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  if (file_recovery->stats_entry) {
    if (InsideCurrentMatch(header, file_recovery, file_recovery_new)) return 0;
    if (!ApplicationMarkerFits(header)) return 0;
  }
  uint64_t at = 2;
  while (at + 4 < buffer_size && header.U8(at) == 0xFF) {
    const uint8_t marker = header.U8(at + 1);
    if (marker == 0xFF) {
      at += 1;
      continue;
    }
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || marker == 0xDF || marker == 0x00 || marker == 0x01) break;
    if (marker == 0xC4 && !HuffmanTablesFit(header, at)) return 0;
    at += 2 + uint64_t{header.Be16(at + 2)};
  }
  if (header.U8(at + 1) != 0xDA) return 0;
  reset_file_recovery(file_recovery_new);
  file_recovery_new->extension = file_hint_jpg.extension;
  file_recovery_new->min_size = at;
  file_recovery_new->file_check = jpg_end_check;
  file_recovery_new->data_check = data_check_jpg;
  return 1;
}

void register_header_check_jpg(file_stats_entry* stats) {
  static const unsigned char jpg_header[] = {0xFF, 0xD8, 0xFF};
  register_header_check(0, jpg_header, sizeof(jpg_header), header_check_jpg, stats);
}
}  // namespace

const file_hint file_hint_jpg = {"jpg", "JPG picture", 52428800, register_header_check_jpg};
