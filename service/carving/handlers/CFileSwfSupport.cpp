#include "CFileSwfSupport.h"

#include "CFileBytes.h"
#include "CSignStartTable.h"

#include <zlib.h>

#include <cstring>

namespace {
constexpr size_t kLargestInflateOut = 510;
constexpr size_t kLargestInflateIn = 503;
constexpr size_t kSmallestInflated = 16;

// Inflates the start of a compressed body one byte in and one byte out at a time, as far as the
// frame rectangle needs. out holds kLargestInflateOut + 2 bytes, zero past what came out.
bool InflateHead(CFileBytes& file, uint8_t* out) {
  uint8_t in[kLargestInflateIn + 2];
  file.Copy(8, in, sizeof in);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = in;
  stream.next_out = out;
  bool sound = true;
  while (stream.total_out <= kLargestInflateOut && stream.total_in <= kLargestInflateIn) {
    stream.avail_in = 1;
    stream.avail_out = 1;
    const int result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) break;
    if (result != Z_OK) {
      sound = false;
      break;
    }
  }
  const uLong produced = stream.total_out;
  inflateEnd(&stream);
  return sound && produced >= kSmallestInflated;
}

// n bits from a bit position, most significant first, as a signed number.
int64_t SignedBits(const uint8_t* bytes, uint32_t bit, uint32_t n) {
  uint64_t value = 0;
  for (uint32_t k = 0; k < n; ++k, ++bit) value = value << 1 | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
  if (n > 0 && (value >> (n - 1)) & 1) return static_cast<int64_t>(value) - (int64_t{1} << n);
  return static_cast<int64_t>(value);
}

// The frame rectangle: x and y minima zero, both maxima positive.
bool IsSoundRectangle(const uint8_t* rect) {
  if (rect[0] < 16) return false;
  const uint32_t n = rect[0] >> 3;
  const int64_t xMin = SignedBits(rect, 5, n);
  const int64_t xMax = SignedBits(rect, 5 + n, n);
  const int64_t yMin = SignedBits(rect, 5 + 2 * n, n);
  const int64_t yMax = SignedBits(rect, 5 + 3 * n, n);
  return xMin == 0 && yMin == 0 && xMax > 0 && yMax > 0;
}
}  // namespace

CFileSwfSupport::CFileSwfSupport() : CTableFileSupport("FILE_TYPE_SWF6", nullptr, 0) {}

bool CFileSwfSupport::HasFileSign() { return false; }

bool CFileSwfSupport::GetComplexFileType(const unsigned char* bytes) {
  return std::memcmp(bytes, "FWS", 3) == 0 || std::memcmp(bytes, "CWS", 3) == 0;
}

bool CFileSwfSupport::GetComplexFileStarts(CSignStartTable& starts) {
  starts.Add(0, reinterpret_cast<const uint8_t*>("FWS"), 3);
  starts.Add(0, reinterpret_cast<const uint8_t*>("CWS"), 3);
  return true;
}

bool CFileSwfSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  uint8_t head[9];
  file.Copy(0, head, sizeof head);
  const uint32_t length = file.Le32(4);
  if (length <= 8) return false;
  // The rectangle needs at most 17 bytes; the buffer is zero past what was read or inflated.
  uint8_t rect[kLargestInflateOut + 2] = {};
  const uint8_t version = head[3];
  if (head[0] == 'C') {
    if (version < 6 || version > 20 || (head[8] & 0x0F) != 8) return false;
    if (!InflateHead(file, rect)) return false;
  } else {
    if (version < 3 || version > 20) return false;
    file.Copy(8, rect, 17);
  }
  if (!IsSoundRectangle(rect)) return false;
  Accept(info, length, "swf");
  return true;
}
