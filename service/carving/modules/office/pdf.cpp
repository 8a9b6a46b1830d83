// PDF and Illustrator files. Only a linearised file states its length ("/L" in the
// linearisation dictionary near the start); other PDFs are recognised without a size. The
// dictionary is looked for in the first 512 bytes, read through the bounded view.

#include "FormatModule.h"
#include "ModuleBytes.h"

#include <algorithm>

extern const file_hint file_hint_pdf;

namespace {
constexpr uint64_t kLookLimit = 512;
constexpr uint64_t kLinearizedLast = 502;
// Far above any size a scan reports; longer digit runs stop growing here instead of wrapping.
constexpr uint64_t kLargestLength = uint64_t{1} << 40;

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The length after "/L" of a linearisation dictionary at `from`, or 0 when the dictionary closes
// first or holds no length.
bool LinearisedLength(const ModuleBytes& header, uint64_t from, uint64_t& length) {
  for (uint64_t at = from; at < kLookLimit; ++at) {
    if (header.U8(at) == '>') return false;
    if (header.U8(at) != '/' || header.U8(at + 1) != 'L') continue;
    length = 0;
    if (at >= kLookLimit - 2) return true;
    uint64_t digit = at + 2;
    while (digit < kLookLimit && IsBlank(header.U8(digit))) ++digit;
    for (; digit < kLookLimit && header.U8(digit) >= '0' && header.U8(digit) <= '9'; ++digit)
      length = std::min(length * 10 + (header.U8(digit) - '0'), kLargestLength);
    return true;
  }
  return false;
}

int header_check_pdf(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  if (!IsPrintable(header.U8(6))) return 0;
  const bool illustrator = header.Find("<</Illustrator ", 0, buffer_size) >= 0;
  accept_match(file_recovery_new, illustrator ? "ai" : file_hint_pdf.extension);
  uint64_t at = 0;
  while (at <= kLinearizedLast && !header.Equals(at, "Linearized")) ++at;
  uint64_t length = 0;
  if (at <= kLinearizedLast && LinearisedLength(header, at + 10, length)) {
    file_recovery_new->expected_size = length;
    file_recovery_new->data_check = data_check_size;
  }
  return 1;
}

void register_header_check_pdf(file_stats_entry* stats) {
  register_header_check(0, "%PDF-1", 6, header_check_pdf, stats);
}
}  // namespace

const file_hint file_hint_pdf = {"pdf", "Portable Document Format, Adobe Illustrator", 2147483647,
                                 register_header_check_pdf};
