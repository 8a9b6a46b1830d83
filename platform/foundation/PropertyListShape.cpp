#include "PropertyListShape.h"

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
  size_t depth = 0;
  size_t at = 0;
  // Moves past `end` from `from`; false when it never comes.
  auto skipPast = [&](std::string_view end, size_t from) {
    const size_t found = bytes.find(end, from);
    if (found == std::string_view::npos) return false;
    at = found + end.size();
    return true;
  };
  while ((at = bytes.find('<', at)) != std::string_view::npos) {
    const std::string_view rest = bytes.substr(at);
    if (rest.starts_with("<!--")) {
      if (!skipPast("-->", at + 4)) return false;
    } else if (rest.starts_with("<![CDATA[")) {
      if (!skipPast("]]>", at + 9)) return false;
    } else if (rest.starts_with("<?")) {
      if (!skipPast("?>", at + 2)) return false;
    } else if (rest.starts_with("<!")) {
      // A document type, its internal subset in brackets.
      size_t brackets = 0;
      for (++at; at < bytes.size() && (bytes[at] != '>' || brackets != 0); ++at) {
        if (bytes[at] == '[') ++brackets;
        if (bytes[at] == ']' && brackets > 0) --brackets;
      }
      if (at++ >= bytes.size()) return false;
    } else if (rest.starts_with("</")) {
      if (depth > 0) --depth;
      if (!skipPast(">", at + 2)) return false;
    } else {
      // A start tag; a quoted attribute value may hold '>'.
      char quote = 0;
      for (++at; at < bytes.size() && (quote != 0 || bytes[at] != '>'); ++at) {
        if (quote == 0 && (bytes[at] == '"' || bytes[at] == '\'')) {
          quote = bytes[at];
        } else if (bytes[at] == quote) {
          quote = 0;
        }
      }
      if (at >= bytes.size()) return false;
      if (bytes[at - 1] != '/' && ++depth > kMaxElementDepth) return false;
      ++at;
    }
  }
  return true;
}

}  // namespace foundation
