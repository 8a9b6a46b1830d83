// Flexible Image Transport System: 80-byte header cards; the data size is the product of the
// axis lengths and the pixel size, header and data each padded to 2880-byte blocks. Extensions
// ("XTENSION") follow with headers of their own. The axis lengths stand from the fourth card on,
// past what the header probe holds, so the data check reads the primary header again over its
// view before it walks the extensions.

#include "FormatModule.h"
#include "ModuleBytes.h"

#include <algorithm>
#include <string_view>

extern const file_hint file_hint_fits;

namespace {
constexpr std::string_view kPrimary = "SIMPLE  =";
constexpr uint64_t kCard = 80;
constexpr uint64_t kBlock = 2880;
// Header numbers are saturated here, far above any size the scan can report, so that products
// never wrap.
constexpr uint64_t kLargestNumber = uint64_t{1} << 40;

struct Cards {
  uint64_t product = 1;
  uint64_t end = 0;  // where reading stopped
};

uint64_t RoundUp(uint64_t value) { return (value + kBlock - 1) / kBlock * kBlock; }

uint64_t Times(uint64_t product, uint64_t number) {
  if (number != 0 && product > kLargestNumber / number) return kLargestNumber;
  return product * number;
}

// The number after the card's "=": blanks and one minus sign skipped, then decimal digits.
uint64_t CardNumber(const ModuleBytes& bytes, uint64_t card) {
  const uint64_t end = card + kCard;
  uint64_t at = card;
  while (at < end && bytes.U8(at) != '=') ++at;
  if (at < end) ++at;
  while (at < end && bytes.U8(at) == ' ') ++at;
  if (at < end && bytes.U8(at) == '-') ++at;
  uint64_t value = 0;
  for (; at < end && bytes.U8(at) >= '0' && bytes.U8(at) <= '9'; ++at)
    value = std::min(value * 10 + (bytes.U8(at) - '0'), kLargestNumber);
  return value;
}

// Reads the whole cards from `from` that end inside the bytes.
Cards ReadCards(const ModuleBytes& bytes, uint64_t from) {
  Cards cards;
  uint64_t at = from;
  for (; bytes.Fits(at, kCard); at += kCard) {
    if (bytes.Equals(at, "BITPIX")) {
      const uint64_t bits = CardNumber(bytes, at);
      cards.product = Times(cards.product, bits >= 8 ? bits / 8 : 1);
    } else if (bytes.Equals(at, "NAXIS ")) {
      if (CardNumber(bytes, at) == 0) cards.product = 0;
    } else if (bytes.Equals(at, "NAXIS")) {
      cards.product = Times(cards.product, CardNumber(bytes, at));
    } else if (bytes.Equals(at, "END ")) {
      at += kCard;
      break;
    }
  }
  cards.end = at;
  return cards;
}

// Header and data of one unit, each padded to whole blocks.
uint64_t UnitSize(const Cards& cards, uint64_t start) {
  const uint64_t data = cards.product == 1 ? 0 : cards.product;
  return RoundUp(data) + RoundUp(cards.end - start);
}

data_check_t data_check_fits(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  const ModuleBytes view(buffer, buffer_size);
  for (;;) {
    const int64_t at = ViewIndex(*file_recovery, buffer_size);
    if (at < 0 || !view.Fits(static_cast<uint64_t>(at), 8)) break;
    const bool primary = file_recovery->expected_size == 0 && view.Equals(static_cast<uint64_t>(at), kPrimary);
    if (!primary && !view.Equals(static_cast<uint64_t>(at), "XTENSION")) break;
    const Cards cards = ReadCards(view, static_cast<uint64_t>(at));
    if (cards.product == 0) {
      file_recovery->data_check = nullptr;
      break;
    }
    const uint64_t unit = UnitSize(cards, static_cast<uint64_t>(at));
    // An extension whose first card is cut by the view's end adds nothing; it is not read again.
    if (unit == 0) break;
    file_recovery->expected_size += unit;
  }
  return file_recovery->file_size + buffer_size / 2 < file_recovery->expected_size ? data_check_continue
                                                                                   : data_check_stop;
}

int header_check_fits(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                      file_recovery* file_recovery_new) {
  const Cards cards = ReadCards(ModuleBytes(buffer, buffer_size), 0);
  reset_file_recovery(file_recovery_new);
  file_recovery_new->extension = file_hint_fits.extension;
  file_recovery_new->min_size = kBlock;
  if (cards.product == 0) return 1;
  file_recovery_new->expected_size = 0;
  file_recovery_new->data_check = data_check_fits;
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_fits(file_stats_entry* stats) {
  register_header_check(0, kPrimary.data(), static_cast<unsigned int>(kPrimary.size()), header_check_fits, stats);
}
}  // namespace

const file_hint file_hint_fits = {"fts", "Flexible Image Transport System", 2147483647, register_header_check_fits};
