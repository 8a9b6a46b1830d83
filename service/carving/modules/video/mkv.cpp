// Matroska and WebM: an EBML header naming the document type, then the Segment, whose size
// gives the file's end.

#include "FormatModule.h"
#include "ModuleBytes.h"

#include <bit>
#include <string_view>

extern const file_hint file_hint_mkv;

namespace {
const unsigned char kSegment[] = {0x18, 0x53, 0x80, 0x67};
const unsigned char kDocType[] = {0x42, 0x82};

struct EbmlNumber {
  uint64_t value = 0;
  unsigned int length = 0;  // 0: no number could be read
};

// A variable-length integer: the first byte's leading zeros give the length; the value is the
// bytes without the length marker. Reads only in [at, end).
EbmlNumber ebml_read_number(const ModuleBytes& bytes, uint64_t at, uint64_t end) {
  const uint8_t first = bytes.U8(at);
  if (first == 0) return {};
  const auto length = static_cast<unsigned int>(std::countl_zero(first)) + 1;
  if (at >= end || end - at < length) return {};
  const uint64_t marker = uint64_t{1} << (7 * length);
  return {bytes.Be(at, length) & (marker - 1), length};
}

// A number giving a length, then that many bytes of text, all inside [at, end).
bool ebml_read_text(const ModuleBytes& bytes, uint64_t at, uint64_t end, std::string_view& text,
                    const unsigned char* data) {
  const EbmlNumber length = ebml_read_number(bytes, at, end);
  if (length.length == 0) return false;
  const uint64_t from = at + length.length;
  if (length.value > end - from || !bytes.Fits(from, length.value)) return false;
  text = std::string_view(reinterpret_cast<const char*>(data + from), length.value);
  return true;
}

bool AllValueBitsSet(const EbmlNumber& number) { return number.value == (uint64_t{1} << (7 * number.length)) - 1; }

int header_check_mkv(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const EbmlNumber headerSize = ebml_read_number(header, 4, buffer_size);
  if (headerSize.length == 0 || 4 + headerSize.length >= buffer_size) return 0;
  const uint64_t body = 4 + headerSize.length;
  if (headerSize.value > buffer_size) return 0;
  const uint64_t segment = body + headerSize.value;
  if (!(segment + 4 < buffer_size && header.Equals(segment, kSegment, sizeof(kSegment)))) return 0;
  const EbmlNumber segmentSize = ebml_read_number(header, segment + 4, buffer_size);
  if (segmentSize.length == 0) return 0;
  if (headerSize.value < 2) return 0;

  const uint64_t headerEnd = segment;
  const int64_t docType =
      header.Find({reinterpret_cast<const char*>(kDocType), sizeof(kDocType)}, body, body + headerSize.value - 2);
  std::string_view text;
  if (docType < 0 || !ebml_read_text(header, static_cast<uint64_t>(docType) + 2, headerEnd, text, buffer)) return 0;
  const char* extension = text == "matroska" ? "mkv" : text == "webm" ? "webm" : "ebml";
  if (AllValueBitsSet(segmentSize) || segmentSize.value == 0) return accept_match(file_recovery_new, extension);
  return accept_sized(file_recovery_new, extension, segment + 4 + segmentSize.length + segmentSize.value);
}

void register_header_check_mkv(file_stats_entry* stats) {
  static const unsigned char mkv_header[] = {0x1A, 0x45, 0xDF, 0xA3};
  register_header_check(0, mkv_header, sizeof(mkv_header), header_check_mkv, stats);
}
}  // namespace

const file_hint file_hint_mkv = {"mkv", "Matroska", 2147483647, register_header_check_mkv};
