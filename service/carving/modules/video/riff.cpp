// RIFF containers: a chunk whose form type names the kind of file (wave audio, AVI video,
// animated cursors, drawings, ...) and whose length gives the file's; big AVI files go on in
// further RIFF AVIX chunks. After Effects projects use the big-endian form, RIFX.

#include "FormatModule.h"
#include "ModuleBytes.h"

#include <string_view>

// Classifies a container by the four-character form type at offset 8 and derives the file size
// from the length at offset 4. Most forms are accepted with that size directly. AVI files instead
// get the end of their first chunk as the expected size, along with a walker that goes on from
// there, because more data may follow. Which walker is used depends on how the first chunk ends.
extern const file_hint file_hint_riff;

namespace {
using namespace std::string_view_literals;

constexpr uint64_t kChunkHeader = 8;

bool IsUpper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The AVI's stream chunks: "##db" chunks one after another.
data_check_t data_check_avi_stream(const unsigned char* buffer, unsigned int buffer_size,
                                   file_recovery* file_recovery) {
  return walk_records(buffer, buffer_size, file_recovery, kChunkHeader, [](const ModuleBytes& view, uint64_t at) {
    // The first two characters of the id are left open, and the stored length excludes the 8-byte
    // chunk header.
    return view.Equals(at + 2, "db") ? uint64_t{view.Le32(at + 4)} + kChunkHeader : 0;
  });
}

// The RIFF AVIX chunks that carry an AVI past its first chunk.
data_check_t data_check_avix(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  return walk_records(buffer, buffer_size, file_recovery, 12, [](const ModuleBytes& view, uint64_t at) {
    return view.Equals(at, "RIFF") && view.Equals(at + 8, "AVIX") ? uint64_t{view.Le32(at + 4)} + kChunkHeader : 0;
  });
}

// s is the length stored in the first chunk, so that chunk ends at s + 8, where either walker
// starts.
int AcceptAvi(const ModuleBytes& h, unsigned int buffer_size, uint64_t s, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, "avi");
  file_recovery_new->expected_size = s + kChunkHeader;
  // Looks for a first chunk that ends in an empty "movi" list: "LIST" at s - 4, its length 4, then
  // "movi" at s + 4. A stream chunk then starts at s + 8 with its "db" at s + 10. Testing s >= 4
  // first keeps s - 4 from wrapping.
  const bool streamFollows = s + kChunkHeader + 4 < buffer_size && s >= 4 && h.Equals(s - 4, "LIST\4\0\0\0"sv) &&
                             h.Equals(s + 4, "movi") && h.Equals(s + 10, "db");
  file_recovery_new->data_check = streamFollows ? data_check_avi_stream : data_check_avix;
  return 1;
}

const char* FormExtension(const ModuleBytes& h) {
  static const std::pair<std::string_view, const char*> kForms[] = {{"CDDA", "cda"}, {"cdr6", "cdr"}, {"RMP3", "wav"},
                                                                    {"WAVE", "wav"}, {"RMID", "mid"}, {"AGNX", "agn"},
                                                                    {"MDLX", "mdl"}, {"QLCM", "qcp"}, {"WEBP", "webp"}};
  // Compares three characters, so the fourth, which may be a digit or letter, does not matter.
  if (h.Equals(8, "CDR")) return "cdr";
  if (h.Equals(8, "IDF LIST")) return "idf";
  for (const auto& [form, extension] : kForms)
    if (h.Equals(8, form)) return extension;
  return "avi";
}

int header_check_riff(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                      file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  const uint8_t last = h.U8(11);
  // A form type is three capitals and then a capital, a digit or a space, as in "WAVE" or "AVI ".
  // This refuses chance occurrences of "RIFF" in other data.
  if (!(IsUpper(h.U8(8)) && IsUpper(h.U8(9)) && IsUpper(h.U8(10)) && (IsDigit(last) || last == ' ' || IsUpper(last))))
    return 0;
  const uint64_t s = h.Le32(4);
  // This form stores its length big-endian despite the "RIFF" signature, and 12 bytes are added to
  // it.
  if (h.Equals(8, "NUND")) return accept_sized(file_recovery_new, "cpr", uint64_t{h.Be32(4)} + 12);
  // Here the stored length is taken as the size of the whole file, so 8 is not added and anything
  // under 12 is refused.
  if (h.Equals(8, "ACON")) return s >= 12 ? accept_sized(file_recovery_new, "ani", s) : 0;
  if (h.Equals(8, "AVI ")) return AcceptAvi(h, buffer_size, s, file_recovery_new);
  // The length includes the four bytes of the form type, so it cannot be smaller than 4.
  if (s < 4) return 0;
  // A stored length of 2084 gives a file of 2092 bytes.
  return accept_sized(file_recovery_new, FormExtension(h), s + kChunkHeader);
}

// Accepts a single form type and reads the length big-endian; the expected size is set directly,
// with no walker.
int header_check_rifx(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                      file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  if (!h.Equals(8, "Egg!")) return 0;
  accept_match(file_recovery_new, "aep");
  file_recovery_new->expected_size = uint64_t{h.Be32(4)} + kChunkHeader;
  return 1;
}

void register_header_check_riff(file_stats_entry* stats) {
  register_header_check(0, "RIFF", 4, header_check_riff, stats);
  register_header_check(0, "RIFX", 4, header_check_rifx, stats);
}
}  // namespace

const file_hint file_hint_riff = {"riff", "RIFF audio/video: wav, cdr, avi", 2147483647, register_header_check_riff};
