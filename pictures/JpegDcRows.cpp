#include "JpegDcRows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace NSImageExpansion {
namespace {

constexpr size_t kReadPiece = 64 * 1024;
// The most blocks kept, two bytes each: a picture within the decoders' bound at any sampling.
constexpr uint64_t kMostBlocks = 16ull * 1024 * 1024;
// The most scans read: a progression of every coefficient's every bit holds fewer.
constexpr int kMostScans = 1000;
// A DC value's bound while it is summed from its differences (damaged scans add without end).
constexpr int32_t kMostDc = 1 << 20;

constexpr int kSof2 = 0xC2, kDht = 0xC4, kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kDqt = 0xDB, kDri = 0xDD;

bool IsRestart(int marker) { return marker >= 0xD0 && marker <= 0xD7; }
// Frame headers other than progressive Huffman's: libjpeg's to read.
bool IsOtherFrame(int marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != kSof2 && marker != kDht && marker != 0xC8 && marker != 0xCC;
}

// The source's bytes in order, a piece at a time.
class Bytes {
 public:
  explicit Bytes(PictureSource& source) : source_(source), buffer_(kReadPiece) {}

  // The next byte; -1 past the end.
  int Next() {
    if (at_ == end_ && !Refill()) return -1;
    return buffer_[at_++];
  }
  // Two bytes, the first the high one; -1 past the end.
  int Next16() {
    const int high = Next(), low = Next();
    return high < 0 || low < 0 ? -1 : high << 8 | low;
  }
  void Skip(uint64_t count) {
    const uint64_t here = std::min<uint64_t>(count, end_ - at_);
    at_ += here;
    offset_ += count - here;
  }
  // The code of the next marker, passing over entropy-coded bytes, stuffed bytes, fill bytes and
  // (unless `restarts`) restart markers; -1 at the end.
  int NextMarker(bool restarts) {
    for (;;) {
      for (;;) {
        if (at_ == end_ && !Refill()) return -1;
        const void* found = std::memchr(&buffer_[at_], 0xFF, end_ - at_);
        if (found != nullptr) {
          at_ = static_cast<size_t>(static_cast<const uint8_t*>(found) - buffer_.data()) + 1;
          break;
        }
        at_ = end_;
      }
      int code = Next();
      while (code == 0xFF) code = Next();
      if (code < 0) return -1;
      if (code == 0 || (!restarts && IsRestart(code))) continue;
      return code;
    }
  }

 private:
  bool Refill() {
    const size_t got = offset_ < source_.Size() ? source_.ReadAt(offset_, buffer_.data(), buffer_.size()) : 0;
    offset_ += got;
    at_ = 0;
    end_ = got;
    return got != 0;
  }

  PictureSource& source_;
  std::vector<uint8_t> buffer_;
  uint64_t offset_ = 0;  // of the byte after the buffer's
  size_t at_ = 0, end_ = 0;
};

// A scan's entropy-coded bits. A marker ends them: past it come zeros, as libjpeg gives.
class ScanBits {
 public:
  explicit ScanBits(Bytes& bytes) : bytes_(bytes) {}

  int Bit() {
    if (count_ == 0) Fill();
    --count_;
    return (byte_ >> count_) & 1;
  }
  int Bits(int count) {
    int value = 0;
    while (count-- > 0) value = value << 1 | Bit();
    return value;
  }
  // At a restart: the bits left over dropped and the restart marker passed; bits are read again
  // once it was one.
  void Restart() {
    count_ = 0;
    if (marker_ == 0) marker_ = bytes_.NextMarker(true);
    if (IsRestart(marker_)) marker_ = 0, madeUp_ = false;
  }
  // The marker the bits ran into; 0 for none yet.
  int Marker() const { return marker_; }
  // Bits past the scan's bytes were made up (zeros) since the last restart.
  bool Exhausted() const { return madeUp_; }

 private:
  void Fill() {
    count_ = 8;
    byte_ = 0;
    madeUp_ = marker_ != 0;
    if (marker_ != 0) return;
    const int next = bytes_.Next();
    if (next != 0xFF) {
      byte_ = next < 0 ? 0 : next;
      marker_ = next < 0 ? -1 : 0;
      madeUp_ = next < 0;
      return;
    }
    int code = bytes_.Next();
    while (code == 0xFF) code = bytes_.Next();
    if (code == 0) {
      byte_ = 0xFF;
    } else {
      marker_ = code;
      madeUp_ = true;
    }
  }

  Bytes& bytes_;
  int byte_ = 0, count_ = 0;
  int marker_ = 0;  // -1: the end of the bytes
  bool madeUp_ = false;
};

// A DC Huffman table, decoded a bit at a time (the JPEG standard's own procedure).
struct DcTable {
  bool defined = false;
  std::array<int32_t, 17> mostCode{}, leastCode{}, firstValue{};
  std::array<uint8_t, 256> values{};
  int count = 0;

  bool Build(const uint8_t (&lengths)[16], const uint8_t* symbols, int total) {
    int32_t code = 0, k = 0;
    for (int length = 1; length <= 16; ++length) {
      const int n = lengths[length - 1];
      firstValue[length] = k;
      leastCode[length] = code;
      code += n;
      k += n;
      mostCode[length] = n == 0 ? -1 : code - 1;
      if (code > (1 << length)) return false;
      code <<= 1;
    }
    for (int i = 0; i < total; ++i) {
      // A DC difference has at most 15 bits.
      if (symbols[i] > 15) return false;
      values[static_cast<size_t>(i)] = symbols[i];
    }
    count = total;
    defined = true;
    return true;
  }

  // A code's symbol; 0 for bits that are no code, as libjpeg takes them.
  int Decode(ScanBits& bits) const {
    int32_t code = 0;
    for (int length = 1; length <= 16; ++length) {
      code = code << 1 | bits.Bit();
      if (code <= mostCode[length]) {
        const int32_t at = firstValue[length] + code - leastCode[length];
        return at >= 0 && at < count ? values[static_cast<size_t>(at)] : 0;
      }
    }
    return 0;
  }
};

struct Component {
  int id = 0, h = 1, v = 1, table = 0;
  // Its blocks kept, in rows of the frame's whole MCUs, and those a scan of it alone covers.
  uint32_t keptWide = 0, keptHigh = 0, wide = 0, high = 0;
  std::vector<int16_t> dc;
  int32_t last = 0;
  // The bit its DC values are known to; -1 before its first DC scan.
  int known = -1;
  // Its quantization table's DC step, taken at its first scan as libjpeg takes it.
  int32_t step = 0;
};

class DcReader {
 public:
  explicit DcReader(PictureSource& source) : bytes_(source) {}

  bool Read(uint32_t width, uint32_t height) {
    if (bytes_.Next() != 0xFF || bytes_.Next() != kSoi) return false;
    for (;;) {
      const int marker = pending_ != 0 ? pending_ : bytes_.NextMarker(false);
      pending_ = 0;
      if (marker < 0 || marker == kEoi) return !components_.empty();
      if (IsRestart(marker)) continue;
      if (IsOtherFrame(marker)) return false;
      const int length = bytes_.Next16();
      if (length < 2) return !components_.empty();
      bool ok = true;
      switch (marker) {
        case kSof2:
          ok = components_.empty() && Frame(length - 2, width, height);
          break;
        case kDht:
          ok = Tables(length - 2);
          break;
        case kDqt:
          ok = Steps(length - 2);
          break;
        case kDri:
          ok = length == 4 && (restartInterval_ = bytes_.Next16()) >= 0;
          break;
        case kSos:
          ok = !components_.empty() && Scan(length - 2);
          break;
        default:
          bytes_.Skip(static_cast<uint64_t>(length - 2));
      }
      if (!ok) return false;
    }
  }

  // The picture's rows, the blocks' samples turned to RGBA.
  void Emit(RowScaler& scaler) const;

 private:
  bool Frame(int length, uint32_t width, uint32_t height) {
    if (length < 6) return false;
    const int precision = bytes_.Next();
    const int frameHeight = bytes_.Next16(), frameWidth = bytes_.Next16(), count = bytes_.Next();
    if (precision != 8 || frameHeight <= 0 || frameWidth <= 0 || (count != 1 && count != 3) || length != 6 + 3 * count)
      return false;
    if ((uint32_t(frameWidth) + 7) / 8 != width || (uint32_t(frameHeight) + 7) / 8 != height) return false;
    components_.resize(static_cast<size_t>(count));
    for (Component& c : components_) {
      c.id = bytes_.Next();
      const int sampling = bytes_.Next();
      c.table = bytes_.Next();
      c.h = sampling >> 4, c.v = sampling & 15;
      if (sampling < 0 || c.table < 0 || c.table > 3 || c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) return false;
      maxH_ = std::max(maxH_, c.h), maxV_ = std::max(maxV_, c.v);
    }
    width_ = width, height_ = height;
    const auto mcusWide = (uint32_t(frameWidth) + 8 * maxH_ - 1) / (8 * maxH_);
    const auto mcusHigh = (uint32_t(frameHeight) + 8 * maxV_ - 1) / (8 * maxV_);
    uint64_t blocks = 0;
    for (Component& c : components_) {
      if (maxH_ % c.h != 0 || maxV_ % c.v != 0) return false;
      c.keptWide = mcusWide * c.h, c.keptHigh = mcusHigh * c.v;
      c.wide = static_cast<uint32_t>((uint64_t(frameWidth) * c.h + 8 * maxH_ - 1) / (8 * maxH_));
      c.high = static_cast<uint32_t>((uint64_t(frameHeight) * c.v + 8 * maxV_ - 1) / (8 * maxV_));
      blocks += uint64_t{c.keptWide} * c.keptHigh;
    }
    if (blocks > kMostBlocks) return false;
    mcusWide_ = mcusWide, mcusHigh_ = mcusHigh;
    for (Component& c : components_) c.dc.assign(size_t{c.keptWide} * c.keptHigh, 0);
    return true;
  }

  bool Tables(int length) {
    while (length > 0) {
      const int kind = bytes_.Next();
      uint8_t lengths[16];
      int total = 0;
      for (uint8_t& n : lengths) {
        const int got = bytes_.Next();
        if (got < 0) return false;
        n = static_cast<uint8_t>(got);
        total += got;
      }
      length -= 17;
      if (kind < 0 || total > 256 || total > length || (kind & 15) > 3 || (kind >> 4) > 1) return false;
      uint8_t symbols[256];
      for (int i = 0; i < total; ++i) symbols[i] = static_cast<uint8_t>(bytes_.Next());
      length -= total;
      if ((kind >> 4) == 0 && !dcTables_[static_cast<size_t>(kind & 15)].Build(lengths, symbols, total)) return false;
    }
    return length == 0;
  }

  bool Steps(int length) {
    while (length > 0) {
      const int kind = bytes_.Next();
      if (kind < 0 || (kind & 15) > 3 || (kind >> 4) > 1) return false;
      const bool wide = (kind >> 4) == 1;
      const int first = wide ? bytes_.Next16() : bytes_.Next();
      if (first < 0) return false;
      bytes_.Skip(wide ? 126 : 63);
      steps_[static_cast<size_t>(kind & 15)] = first;
      length -= wide ? 129 : 65;
    }
    return length == 0;
  }

  bool Scan(int length) {
    // Far more scans than any progression holds: libjpeg's, which spends on each what it spends at
    // any scale.
    if (++scans_ > kMostScans) return false;
    const int count = bytes_.Next();
    if (count < 1 || count > static_cast<int>(components_.size()) || length != 4 + 2 * count) return false;
    std::vector<Component*> scanned;
    std::vector<int> tables;
    for (int k = 0; k < count; ++k) {
      const int id = bytes_.Next(), table = bytes_.Next();
      const auto found =
          std::find_if(components_.begin(), components_.end(), [id](const Component& c) { return c.id == id; });
      if (table < 0 || found == components_.end() ||
          std::find(scanned.begin(), scanned.end(), &*found) != scanned.end())
        return false;
      scanned.push_back(&*found);
      tables.push_back(table >> 4);
    }
    const int start = bytes_.Next(), end = bytes_.Next(), bits = bytes_.Next();
    if (bits < 0) return false;
    // An AC scan: its bytes are passed over on the way to the next marker.
    if (start != 0) return true;
    if (end != 0) return false;
    const int high = bits >> 4, low = bits & 15;
    const bool first = high == 0;
    // A scan out of the progression's order (a first again, a refinement of other bits) is
    // refused, so that each block's DC is read at most once a bit: libjpeg reads such a picture
    // as it reads it at any other scale.
    for (const Component* c : scanned) {
      if (first ? c->known >= 0 || low > 13 : c->known != high || low != high - 1) return false;
    }
    for (size_t k = 0; k < scanned.size(); ++k) {
      Component& c = *scanned[k];
      if (c.known < 0) {
        if (steps_[static_cast<size_t>(c.table)] < 0) return false;
        c.step = steps_[static_cast<size_t>(c.table)];
      }
      if (first && (tables[k] > 3 || !dcTables_[static_cast<size_t>(tables[k])].defined)) return false;
      c.known = low;
      c.last = 0;
    }
    ScanBits in(bytes_);
    const auto block = [&](Component& c, size_t index, int table) {
      int16_t& value = c.dc[index];
      if (!first) {
        if (in.Bit() != 0) value = static_cast<int16_t>(value | (1 << low));
        return;
      }
      const int size = dcTables_[static_cast<size_t>(table)].Decode(in);
      int32_t difference = 0;
      if (size != 0) {
        const int32_t raw = in.Bits(size);
        difference = raw < (1 << (size - 1)) ? raw - (1 << size) + 1 : raw;
      }
      c.last = std::clamp(c.last + difference, -kMostDc, kMostDc);
      value = static_cast<int16_t>(std::clamp<int64_t>(int64_t{c.last} * (1 << low), INT16_MIN, INT16_MAX));
    };
    int untilRestart = restartInterval_;
    // Whether the next unit (an MCU, or a block of a scan of one component) is read: as libjpeg
    // does, those after the scan's bytes ran out keep what they held, up to the next restart.
    const auto nextUnit = [&] {
      if (restartInterval_ != 0) {
        if (untilRestart == 0) {
          in.Restart();
          for (Component* c : scanned) c->last = 0;
          untilRestart = restartInterval_;
        }
        --untilRestart;
      }
      return !in.Exhausted();
    };
    if (scanned.size() == 1) {
      Component& c = *scanned.front();
      for (uint32_t y = 0; y < c.high && !(restartInterval_ == 0 && in.Exhausted()); ++y) {
        for (uint32_t x = 0; x < c.wide; ++x) {
          if (nextUnit()) block(c, size_t{y} * c.keptWide + x, tables.front());
        }
      }
    } else {
      for (uint32_t my = 0; my < mcusHigh_ && !(restartInterval_ == 0 && in.Exhausted()); ++my) {
        for (uint32_t mx = 0; mx < mcusWide_; ++mx) {
          if (!nextUnit()) continue;
          for (size_t k = 0; k < scanned.size(); ++k) {
            Component& c = *scanned[k];
            for (int v = 0; v < c.v; ++v) {
              for (int h = 0; h < c.h; ++h)
                block(c, (size_t{my} * c.v + v) * c.keptWide + size_t{mx} * c.h + h, tables[k]);
            }
          }
        }
      }
    }
    if (in.Marker() > 0 && !IsRestart(in.Marker())) pending_ = in.Marker();
    if (in.Marker() < 0) pending_ = -1;
    return true;
  }

  Bytes bytes_;
  int pending_ = 0;
  int scans_ = 0;
  std::vector<Component> components_;
  std::array<DcTable, 4> dcTables_;
  std::array<int32_t, 4> steps_{-1, -1, -1, -1};
  int restartInterval_ = 0;
  int maxH_ = 1, maxV_ = 1;
  uint32_t mcusWide_ = 0, mcusHigh_ = 0, width_ = 0, height_ = 0;
};

// libjpeg's YCbCr to RGB in fixed point, so that the colours are its colours.
struct YccTables {
  std::array<int, 256> crR{}, cbB{};
  std::array<int32_t, 256> crG{}, cbG{};
  YccTables() {
    constexpr int kBits = 16;
    constexpr int32_t kHalf = 1 << (kBits - 1);
    const auto fix = [](double x) { return static_cast<int32_t>(x * (1 << kBits) + 0.5); };
    for (int i = 0; i < 256; ++i) {
      const int32_t x = i - 128;
      crR[static_cast<size_t>(i)] = (fix(1.40200) * x + kHalf) >> kBits;
      cbB[static_cast<size_t>(i)] = (fix(1.77200) * x + kHalf) >> kBits;
      crG[static_cast<size_t>(i)] = -fix(0.71414) * x;
      cbG[static_cast<size_t>(i)] = -fix(0.34414) * x + kHalf;
    }
  }
};

uint8_t Clamped(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

void DcReader::Emit(RowScaler& scaler) const {
  static const YccTables ycc;
  std::vector<uint8_t> row(size_t{width_} * 4);
  std::vector<uint8_t> samples(components_.size() * width_);
  for (uint32_t y = 0; y < height_; ++y) {
    for (size_t k = 0; k < components_.size(); ++k) {
      const Component& c = components_[k];
      const int16_t* blocks = &c.dc[size_t{y * c.v / maxV_} * c.keptWide];
      uint8_t* out = &samples[k * width_];
      // libjpeg's one-sample inverse DCT: the DC's mean, rounded, about the centre.
      for (uint32_t x = 0; x < width_; ++x) {
        const int64_t mean = (int64_t{blocks[x * c.h / maxH_]} * c.step + 4) >> 3;
        out[x] = static_cast<uint8_t>(std::clamp<int64_t>(mean + 128, 0, 255));
      }
    }
    for (uint32_t x = 0; x < width_; ++x) {
      uint8_t* pixel = &row[size_t{x} * 4];
      const int luma = samples[x];
      if (components_.size() == 1) {
        pixel[0] = pixel[1] = pixel[2] = static_cast<uint8_t>(luma);
      } else {
        const size_t cb = samples[width_ + x], cr = samples[2 * size_t{width_} + x];
        pixel[0] = Clamped(luma + ycc.crR[cr]);
        pixel[1] = Clamped(luma + static_cast<int>((ycc.cbG[cb] + ycc.crG[cr]) >> 16));
        pixel[2] = Clamped(luma + ycc.cbB[cb]);
      }
      pixel[3] = 0xFF;
    }
    scaler.AddRow(row.data());
  }
}

}  // namespace

bool ReadJpegDcRows(PictureSource& source, uint32_t width, uint32_t height, RowScaler& scaler) {
  const auto reader = std::make_unique<DcReader>(source);
  if (!reader->Read(width, height)) return false;
  reader->Emit(scaler);
  return true;
}

}  // namespace NSImageExpansion
