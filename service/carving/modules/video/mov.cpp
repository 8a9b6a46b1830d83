// QuickTime and ISO media: a chain of atoms (size, type). The brand of the file-type atom, or
// the first atom that only movies have, decides the kind; the walk goes on atom by atom.

#include "FormatModule.h"
#include "ModuleBytes.h"

#include <string_view>

// Identifies a movie or image file by stepping through its leading atoms until one of them decides
// the kind. WalkAtoms makes that decision, and AcceptAt records the end of the deciding atom as
// the expected size. data_check_mov then continues from that point, adding atom sizes as more data
// arrives, until it meets a malformed or unknown atom. ReadAtom serves both walks, so they agree
// on what a well-formed atom is.
extern const file_hint file_hint_mov;

namespace {
using namespace std::string_view_literals;

constexpr uint64_t kAtomHeader = 8;
constexpr uint64_t kWideAtomHeader = 16;
// 16 MiB, applied to a "moov" atom when it decides a new match; the later walk does not impose it.
constexpr uint64_t kLargestMovieAtom = 0x1000000;

struct Atom {
  uint64_t size = 0;  // 0: not a well-formed atom
  std::string_view type;
};

// Reads a 32-bit big-endian size and the type after it. A size of 1 means that the real size is
// the 64-bit number at offset 8, so the header is then 16 bytes long. A size smaller than its own
// header, including 0, leaves atom.size at 0, though the type may still be set. The type points
// into the caller's buffer and lives no longer than it does.
Atom ReadAtom(const ModuleBytes& bytes, const unsigned char* data, uint64_t at) {
  Atom atom;
  if (bytes.Fits(at + 4, 4)) atom.type = std::string_view(reinterpret_cast<const char*>(data + at + 4), 4);
  uint64_t size = bytes.Be32(at);
  if (size == 1) {
    size = bytes.Be(at + 8, 8);
    if (size < kWideAtomHeader) return atom;
  } else if (size < kAtomHeader) {
    return atom;
  }
  atom.size = size;
  return atom;
}

data_check_t data_check_mov(const unsigned char* buffer, unsigned int buffer_size, file_recovery* file_recovery) {
  static constexpr std::string_view kKnown[] = {"PICT", "cmov", "cmvd", "dcom", "free", "frea", "ftyp",
                                                "jp2h", "mdat", "mdia", "meta", "moov", "pnot", "skip",
                                                "stbl", "thum", "trak", "uuid", "wide"};
  const ModuleBytes view(buffer, buffer_size);
  for (;;) {
    const int64_t signedAt = ViewIndex(*file_recovery, buffer_size);
    // The sign has to be tested first: the addition is unsigned, so an index of -8 would become 0
    // and pass for a position in the buffer.
    if (signedAt < 0 || signedAt + kAtomHeader > buffer_size) return data_check_continue;
    const auto at = static_cast<uint64_t>(signedAt);
    // A wide atom needs 16 header bytes; waiting for the next call avoids judging a 64-bit size
    // that is cut off at the buffer's end.
    if (view.Be32(at) == 1 && at + kWideAtomHeader > buffer_size) return data_check_continue;
    const Atom atom = ReadAtom(view, buffer, at);
    // The sv suffix keeps all four zero characters; a plain literal would compare as an empty
    // string.
    if (atom.size == 0 || atom.type == "\0\0\0\0"sv) return data_check_stop;
    bool known = false;
    for (std::string_view type : kKnown) known = known || atom.type == type;
    // Stopping here leaves the expected size at the end of the last known atom, so what follows is
    // not counted as part of the file.
    if (!known || atom.size > UINT64_MAX - file_recovery->expected_size) return data_check_stop;
    file_recovery->expected_size += atom.size;
  }
}

// The extension a file-type atom's major brand gives, or nullptr for a brand of no account.
const char* BrandExtension(const ModuleBytes& bytes, uint64_t at) {
  const uint64_t brand = at + 8;
  for (std::string_view mp4 : {"isom"sv, "mp41"sv, "mp42"sv, "mmp4"sv})
    if (bytes.Equals(brand, mp4)) return "mp4";
  if (bytes.Equals(brand, "M4B") || bytes.Equals(brand, "M4P")) return "mp4";
  if (bytes.Equals(brand, "M4A ")) return "m4p";
  // Three-character brands leave the fourth character open, so "3gp4" and "3gp5" both match.
  if (bytes.Equals(brand, "3gp")) return "3gp";
  if (bytes.Equals(brand, "3g2")) return "3g2";
  if (bytes.Equals(brand, "heic")) return "heic";
  if (bytes.Equals(brand, "jp2 ")) return "jp2";
  if (bytes.Equals(brand, "qt  ")) return "mov";
  return nullptr;
}

// The walk resumes after the deciding atom instead of at 0: a 32-byte "ftyp" at the start gives an
// expected size of 32.
int AcceptAt(file_recovery* file_recovery_new, const char* extension, uint64_t end) {
  accept_match(file_recovery_new, extension);
  file_recovery_new->expected_size = end;
  file_recovery_new->data_check = data_check_mov;
  return 1;
}

int WalkAtoms(const unsigned char* buffer, unsigned int buffer_size, const struct file_recovery* file_recovery,
              struct file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  uint64_t at = 0;
  while (at + kWideAtomHeader < buffer_size) {
    const Atom atom = ReadAtom(header, buffer, at);
    if (atom.size == 0) return 0;
    const uint64_t end = at + atom.size;
    if (end < at) return 0;
    if (atom.type == "ftyp") {
      // 8 header bytes, a 4-byte brand, a 4-byte version and one 4-byte compatible brand make 20,
      // and further brands add 4 each.
      if (atom.size < 20 || atom.size > 256 || atom.size % 4 != 0) return 0;
      const char* extension = BrandExtension(header, at);
      if (extension == std::string_view("jp2")) return accept_match(file_recovery_new, extension);
      if (extension) return AcceptAt(file_recovery_new, extension, end);
    } else if (atom.type == "mdat") {
      // Here "mdat" at offset 4 is part of running text, not an atom type.
      if (header.Equals(0, "der.mdat\" anim=\"")) return 0;
      // Four printable characters make an implausible size: "AAAA" would be 1,094,795,585 bytes.
      // Together with an 'a' at offset 8 they suggest text.
      const bool printableStart = IsPrintable(header.U8(0)) && IsPrintable(header.U8(1)) && IsPrintable(header.U8(2)) &&
                                  IsPrintable(header.U8(3));
      if (file_recovery->stats_entry != nullptr && header.U8(8) == 'a' && printableStart) return 0;
      return AcceptAt(file_recovery_new, "mov", end);
    } else if (atom.type == "moov") {
      if (atom.size > kLargestMovieAtom) return 0;
      return AcceptAt(file_recovery_new, "mov", end);
    } else if (atom.type == "pnot" || atom.type == "wide") {
      // "wide" is a bare 8-byte header, and "pnot" has 12 bytes of content after its header.
      if (atom.size != (atom.type == "pnot" ? 20u : 8u)) return 0;
      return AcceptAt(file_recovery_new, "mov", end);
    }
    // Other types decide nothing, so a file that opens with "free" or "skip" is judged by a later
    // atom.
    at = end;
  }
  return 0;
}

int header_check_mov(const unsigned char* buffer, unsigned int buffer_size, const struct file_recovery* file_recovery,
                     struct file_recovery* file_recovery_new) {
  // Inside a movie being walked, its inner atoms look like starts of further movies.
  if (is_match_of(file_recovery, file_hint_mov) && file_recovery->expected_size == file_recovery->file_size) return 0;
  return WalkAtoms(buffer, buffer_size, file_recovery, file_recovery_new);
}

void register_header_check_mov(file_stats_entry* stats) {
  // "ftyp" goes straight to WalkAtoms, without the guard in header_check_mov, so it can start a
  // new file even while a movie is being walked.
  register_header_check(4, "ftyp", 4, WalkAtoms, stats);
  // These types merely trigger the walk. "jP  ", for instance, is a 12-byte box that WalkAtoms
  // steps over to reach the "ftyp" at offset 12.
  for (const char* type : {"cmov", "cmvd", "dcom", "free", "jp2h", "mdat", "mdia", "moov", "PICT", "pnot", "skip",
                           "stbl", "trak", "wide", "jP  "})
    register_header_check(4, type, 4, header_check_mov, stats);
}
}  // namespace

const file_hint file_hint_mov = {"mov", "mov/mp4/3gp/3g2/jp2", 2147483647, register_header_check_mov};
