#include "PropertyListShape.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "PropertyList.h"

namespace foundation {

namespace {

constexpr size_t kTrailerBytes = 32;
constexpr size_t kHeaderBytes = 8;  // "bplist00"
// Texts and blocks a reference copies, summed over the expanded tree: shared texts (keys above
// all) expand a real file a few times, a crafted one without end.
constexpr uint64_t kExpandedBytesPerFileByte = 16;
constexpr uint64_t kExpandedBytesAlways = uint64_t{16} << 20;

// Object kinds (the high nibble of an object's marker byte).
constexpr unsigned kInteger = 0x1;
constexpr unsigned kData = 0x4;
constexpr unsigned kAsciiText = 0x5;
constexpr unsigned kUtf16Text = 0x6;
constexpr unsigned kArray = 0xA;
constexpr unsigned kSet = 0xC;
constexpr unsigned kDictionary = 0xD;

uint64_t BigEndian(std::string_view bytes, size_t at, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

bool IsWidth(size_t width) { return width == 1 || width == 2 || width == 4 || width == 8; }

// The object region of a binary list and how its references read.
class BinaryList {
 public:
  explicit BinaryList(std::string_view bytes) : bytes_(bytes) {}

  bool ReadTrailer() {
    if (bytes_.size() < kHeaderBytes + kTrailerBytes) return false;
    const size_t trailer = bytes_.size() - kTrailerBytes;
    offsetWidth_ = static_cast<uint8_t>(bytes_[trailer + 6]);
    refWidth_ = static_cast<uint8_t>(bytes_[trailer + 7]);
    objects_ = BigEndian(bytes_, trailer + 8, 8);
    top_ = BigEndian(bytes_, trailer + 16, 8);
    const uint64_t table = BigEndian(bytes_, trailer + 24, 8);
    if (!IsWidth(offsetWidth_) || !IsWidth(refWidth_) || objects_ == 0 || top_ >= objects_) return false;
    if (table < kHeaderBytes || table > trailer || objects_ > (trailer - table) / offsetWidth_) return false;
    table_ = static_cast<size_t>(table);
    return true;
  }

  uint64_t Objects() const { return objects_; }
  uint64_t Top() const { return top_; }
  size_t RefWidth() const { return refWidth_; }

  // Where object `index` starts; 0 when that lies outside the object region.
  size_t OffsetOf(uint64_t index) const {
    const uint64_t at = BigEndian(bytes_, table_ + static_cast<size_t>(index) * offsetWidth_, offsetWidth_);
    return at >= kHeaderBytes && at < table_ ? static_cast<size_t>(at) : 0;
  }

  // `count` items of `width` bytes from `at` lie inside the object region.
  bool Fits(size_t at, uint64_t count, size_t width) const { return at <= table_ && count <= (table_ - at) / width; }

  // The count of the object at `at` (its marker's low nibble, or the integer after it); `from`
  // becomes the first byte after the count. False when the count does not fit.
  bool ReadCount(size_t at, uint64_t& count, size_t& from) const {
    count = static_cast<uint8_t>(bytes_[at]) & 0xF;
    from = at + 1;
    if (count != 0xF) return true;
    if (from >= table_) return false;
    const uint8_t marker = static_cast<uint8_t>(bytes_[from]);
    const size_t width = size_t{1} << (marker & 0xF);
    if ((marker >> 4) != kInteger || (marker & 0xF) > 3 || !Fits(from + 1, width, 1)) return false;
    count = BigEndian(bytes_, from + 1, width);
    from += 1 + width;
    return true;
  }

  uint64_t Ref(size_t at) const { return BigEndian(bytes_, at, refWidth_); }
  uint8_t Byte(size_t at) const { return static_cast<uint8_t>(bytes_[at]); }

 private:
  std::string_view bytes_;
  size_t offsetWidth_ = 0;
  size_t refWidth_ = 0;
  uint64_t objects_ = 0;
  uint64_t top_ = 0;
  size_t table_ = 0;
};

// A container being walked: where its next reference is and how many remain.
struct OpenContainer {
  size_t next = 0;
  uint64_t left = 0;
};

// Bytes a text or block copies at each reference; false when it does not fit or holds a NUL
// (libplist aborts on such a dictionary key).
bool LeafBytes(const BinaryList& list, size_t at, uint64_t& bytes) {
  bytes = 0;
  const unsigned kind = list.Byte(at) >> 4;
  if (kind != kData && kind != kAsciiText && kind != kUtf16Text) return true;
  uint64_t length = 0;
  size_t from = 0;
  const size_t unit = kind == kUtf16Text ? 2 : 1;
  if (!list.ReadCount(at, length, from) || !list.Fits(from, length, unit)) return false;
  bytes = length * unit;
  if (kind == kData) return true;
  for (uint64_t c = 0; c < length; ++c) {
    const size_t p = from + static_cast<size_t>(c) * unit;
    if (list.Byte(p) == 0 && (unit == 1 || list.Byte(p + 1) == 0)) return false;
  }
  return true;
}

// A position in an XML list, moved the way libplist's XML reader moves: a double quote opens a
// run that only a double quote ends (a single quote is nothing special), where the reader skips
// quoted runs at all.
class XmlCursor {
 public:
  explicit XmlCursor(std::string_view bytes) : bytes_(bytes) {}

  bool Starts(std::string_view text) const { return bytes_.substr(at_).starts_with(text); }
  char Previous() const { return at_ > 0 ? bytes_[at_ - 1] : '\0'; }
  void Advance(size_t count) { at_ = std::min(bytes_.size(), at_ + count); }

  // Moves to the next of `stops`; false when none comes (or a quoted run never ends).
  bool SkipTo(std::string_view stops, bool quotes) {
    for (; at_ < bytes_.size(); ++at_) {
      if (quotes && bytes_[at_] == '"' && !SkipQuoted()) return false;
      if (stops.find(bytes_[at_]) != std::string_view::npos) return true;
    }
    return false;
  }

  // Moves past `end`, looked for from `from` bytes on; false when it never comes.
  bool SkipPast(std::string_view end, size_t from, bool quotes) {
    for (Advance(from); at_ < bytes_.size(); ++at_) {
      if (Starts(end)) {
        Advance(end.size());
        return true;
      }
      if (quotes && bytes_[at_] == '"' && !SkipQuoted()) return false;
    }
    return false;
  }

 private:
  // From an opening double quote to its closing one.
  bool SkipQuoted() {
    const size_t close = bytes_.find('"', at_ + 1);
    if (close == std::string_view::npos) return false;
    at_ = close;
    return true;
  }

  std::string_view bytes_;
  size_t at_ = 0;
};

}  // namespace

bool BinaryListIsBounded(std::string_view bytes) {
  BinaryList list(bytes);
  if (!list.ReadTrailer()) return false;
  const uint64_t budget = kExpandedBytesAlways + kExpandedBytesPerFileByte * bytes.size();
  uint64_t expanded = 0;
  std::vector<bool> entered(static_cast<size_t>(list.Objects()), false);
  std::vector<OpenContainer> open;
  uint64_t index = list.Top();
  for (;;) {
    // Visit object `index`, reached by one reference.
    if (index >= list.Objects()) return false;
    const size_t at = list.OffsetOf(index);
    if (at == 0) return false;
    const unsigned kind = list.Byte(at) >> 4;
    if (kind == kArray || kind == kSet || kind == kDictionary) {
      if (entered[static_cast<size_t>(index)] || open.size() >= static_cast<size_t>(kMaxPropertyListDepth))
        return false;
      entered[static_cast<size_t>(index)] = true;
      uint64_t count = 0;
      size_t from = 0;
      if (!list.ReadCount(at, count, from)) return false;
      const uint64_t refs = kind == kDictionary ? count * 2 : count;
      if ((kind == kDictionary && count > UINT64_MAX / 2) || !list.Fits(from, refs, list.RefWidth())) return false;
      open.push_back({from, refs});
    } else {
      uint64_t leaf = 0;
      if (!LeafBytes(list, at, leaf) || leaf > budget - expanded) return false;
      expanded += leaf;
    }
    // The next reference of the innermost container that has one left.
    while (!open.empty() && open.back().left == 0) open.pop_back();
    if (open.empty()) return true;
    OpenContainer& container = open.back();
    index = list.Ref(container.next);
    container.next += list.RefWidth();
    --container.left;
  }
}

bool XmlListIsBounded(std::string_view bytes) {
  // The plist element, the containers and a value element inside the deepest one.
  constexpr size_t kMaxElementDepth = static_cast<size_t>(kMaxPropertyListDepth) + 2;
  XmlCursor cursor(bytes);
  size_t depth = 0;
  while (cursor.SkipTo("<", false)) {
    // Every markup ends where libplist's reader ends it: a check that ended it later would miss
    // the elements libplist reads after it. Where libplist gives up, it reads nothing further.
    if (cursor.Starts("<?")) {
      if (!cursor.SkipPast("?>", 1, true)) return false;
    } else if (cursor.Starts("<!--")) {
      if (!cursor.SkipPast("-->", 4, false)) return false;
    } else if (cursor.Starts("<![CDATA[")) {
      if (!cursor.SkipPast("]]>", 9, false)) return false;
    } else if (cursor.Starts("<!DOCTYPE")) {
      // Ends at the first '>' or, with an internal subset, at the first "]>" outside quotes.
      cursor.Advance(9);
      if (!cursor.SkipTo("[>", true)) return false;
      if (cursor.Starts(">")) {
        cursor.Advance(1);
      } else if (!cursor.SkipPast("]>", 0, true)) {
        return false;
      }
    } else if (cursor.Starts("<!")) {
      return false;  // libplist reads no other declaration
    } else {
      // A tag: its name, then attributes up to '>' with '>' allowed inside double quotes only.
      const bool closing = cursor.Starts("</");
      cursor.Advance(1);
      if (!cursor.SkipTo(" \t\r\n<>", false)) return false;
      if (!cursor.Starts(">") && !cursor.SkipTo("<>", true)) return false;
      if (cursor.Starts("<")) return false;  // libplist refuses a '<' inside a tag
      if (closing) {
        if (depth > 0) --depth;
      } else if (cursor.Previous() != '/' && ++depth > kMaxElementDepth) {
        return false;
      }
      cursor.Advance(1);
    }
  }
  return true;
}

}  // namespace foundation
