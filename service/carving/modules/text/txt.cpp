// Generic text: scripts, sources, markup, mail and prose, classified by their content.

#include "FormatModule.h"
#include "ModuleBytes.h"
#include "TextDataChecks.h"
#include "TextShared.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {
constexpr unsigned int kLargestProbe = 2048;
constexpr size_t kLineFeedWindow = 512;
constexpr size_t kInterpreterLine = 510;
constexpr size_t kShortestOpening = 9;  // "@echo off"

const uint8_t kUtf8Leads[] = {0xC2, 0xC3, 0xC5, 0xC6, 0xCB};

// extension: a string literal; matches point at it for the rest of the scan.
int Accept(file_recovery* candidate, const char* extension) {
  reset_file_recovery(candidate);
  candidate->extension = extension;
  candidate->data_check = std::strcmp(extension, "html") == 0 ? data_check_html : data_check_txt;
  return 1;
}

int header_check_txt(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  // Every read stays inside the buffer the matcher gave.
  const size_t n = std::min(buffer_size, kLargestProbe);
  const ModuleBytes bytes(buffer, n);

  // Every text accepted below folds as text for at least its first kShortestOpening bytes (the
  // mail count and its header, the named openings, the ten bytes a text needs), except after an
  // interpreter's "#!": most other bytes are turned away here after a look at a few of them.
  if (!bytes.Equals(0, "#!") && !FoldsAtLeast(buffer, n, kShortestOpening)) return 0;

  if (const auto size = AppleMailSize(buffer, n)) {
    reset_file_recovery(file_recovery_new);
    file_recovery_new->extension = "emlx";
    file_recovery_new->expected_size = static_cast<uint32_t>(*size);
    // The size is known from the header: the sizing stops there.
    file_recovery_new->data_check = data_check_size;
    return 1;
  }
  if (const text_opening* prefix = NamedPrefix(buffer, n)) {
    if (bytes.U8(prefix->bytes.size()) == 0) return 0;
    return Accept(file_recovery_new, prefix->extension);
  }
  if (bytes.Equals(0, "#!")) {
    const std::string_view line(reinterpret_cast<const char*>(buffer + 2), std::min(n - 2, kInterpreterLine));
    if (const auto ext = InterpreterExtension(line, TextRules::kModule)) return Accept(file_recovery_new, ext->data());
  }
  // An earlier match belongs to its own candidate: it does not keep this position from being
  // text. A text that starts inside a file already reported is dropped by the deep scan.

  uint8_t folded[kLargestProbe + 16];
  const size_t l = UTF2Lat(folded, buffer, n);
  if (l < 10) return 0;
  if (!std::memchr(buffer, '\n', std::min(l, kLineFeedWindow))) return 0;
  if (starts_with_nocase(buffer, n, "rem ")) return Accept(file_recovery_new, "bat");
  if (starts_with_nocase(buffer, n, "dn: ")) return Accept(file_recovery_new, "ldif");

  const std::string_view text(reinterpret_cast<const char*>(folded), std::strlen(reinterpret_cast<char*>(folded)));
  const std::string_view raw(reinterpret_cast<const char*>(buffer), n);
  const auto ext = ClassifyFoldedText(text, raw, TextRules::kModule);
  if (!ext) return 0;
  return Accept(file_recovery_new, ext->data());
}

void register_header_check_txt(file_stats_entry* stats) {
  for (unsigned int v = 0; v < 256; ++v) {
    const uint8_t byte = static_cast<uint8_t>(v);
    const bool lead = std::find(std::begin(kUtf8Leads), std::end(kUtf8Leads), byte) != std::end(kUtf8Leads);
    if (text_char_ok(byte) || lead) register_header_check_probe_only(0, &byte, 1, header_check_txt, stats);
  }
}
}  // namespace

extern const file_hint file_hint_txt;
const file_hint file_hint_txt = {"txt", "Other text files: txt,html,asp,bat,C,jsp,perl,php,py/emlx... scripts",
                                 2147483647, register_header_check_txt};
