#include "CFileGZipSupport.h"

#include "ByteSearch.h"
#include "CFileBytes.h"

#include <zlib.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {
const uint8_t kGzipSign[] = {0x1F, 0x8B, 0x08};
constexpr uint8_t kHasCrc = 2, kHasExtra = 4, kHasName = 8, kHasComment = 16, kUnknownFlags = 0xE0;
constexpr uint64_t kLongestHeader = 511;
constexpr uint64_t kTrailerBytes = 8;
// Reported when the stream cannot be inflated.
constexpr uint64_t kUnmeasuredSize = 1833906;
// Bounds of one member's measure: its compressed bytes (the largest file the deep scan reports)
// and what they inflate to.
constexpr uint64_t kMostCompressed = 10737418240ULL;
constexpr uint64_t kMostInflated = 16 * kMostCompressed / 10;
constexpr size_t kChunk = 65536;

// The header's length, or nothing when it is not one of a member; zero-terminated texts are
// searched only within the window.
std::optional<uint64_t> HeaderLength(CFileBytes& file) {
  const uint8_t flags = file.U8(3);
  if (flags & kUnknownFlags) return std::nullopt;
  const uint64_t window = file.Window();
  uint64_t length = 10;
  if (flags & kHasExtra) length += 2 + uint64_t{file.Le16(10)};
  for (uint8_t text : {kHasName, kHasComment}) {
    if (!(flags & text)) continue;
    const uint8_t zero = 0;
    const auto end = FindBytes(file, length, std::min(window, file.Remaining()), &zero, 1);
    if (!end) return std::nullopt;
    length = *end + 1;
  }
  if (flags & kHasCrc) length += 2;
  if (length > kLongestHeader || length >= window) return std::nullopt;
  return length;
}

// Inflates the raw deflate stream at `from`; answers the member's length when the stream ends
// and the trailer's checksum and length match what came out.
std::optional<uint64_t> MemberLength(CFileBytes& file, uint64_t from) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
  std::vector<uint8_t> in(kChunk), out(kChunk);
  uint64_t read = 0, inflated = 0;
  uLong crc = crc32(0, nullptr, 0);
  int status = Z_OK;
  const uint64_t readable = file.Remaining() > from ? std::min(file.Remaining() - from, kMostCompressed) : 0;
  while (status == Z_OK && inflated <= kMostInflated) {
    if (stream.avail_in == 0) {
      if (read == readable) break;
      const size_t take = static_cast<size_t>(std::min<uint64_t>(kChunk, readable - read));
      file.Copy(from + read, in.data(), take);
      read += take;
      stream.next_in = in.data();
      stream.avail_in = static_cast<uInt>(take);
    }
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    status = inflate(&stream, Z_NO_FLUSH);
    const size_t produced = out.size() - stream.avail_out;
    crc = crc32(crc, out.data(), static_cast<uInt>(produced));
    inflated += produced;
    if (status == Z_BUF_ERROR && stream.avail_in != 0) break;
    if (status == Z_BUF_ERROR) status = Z_OK;
  }
  const uint64_t compressed = read - stream.avail_in;
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  const uint64_t trailer = from + compressed;
  if (!file.OnDevice(trailer, kTrailerBytes)) return std::nullopt;
  if (file.Le32(trailer) != static_cast<uint32_t>(crc) || file.Le32(trailer + 4) != static_cast<uint32_t>(inflated))
    return std::nullopt;
  return trailer + kTrailerBytes;
}
}  // namespace

CFileGZipSupport::CFileGZipSupport() : CTableFileSupport("FILE_TYPE_GZIP", kGzipSign, sizeof kGzipSign) {}

bool CFileGZipSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  const auto header = HeaderLength(file);
  if (!header) return false;
  Accept(info, MemberLength(file, *header).value_or(kUnmeasuredSize), "tgz");
  return true;
}
