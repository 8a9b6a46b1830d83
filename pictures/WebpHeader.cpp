// A WebP's header read by libwebp, the reader that decodes it: its RIFF header and first chunks,
// read at offsets within a bound, judged by WebPGetFeatures. An extended file's canvas is its size.
#include "PictureHeaderSource.h"

#include <webp/decode.h>

#include <algorithm>

namespace {

// The RIFF header, an extended file's VP8X chunk and the chunks after it up to its bitstream's
// frame header, at most: libwebp judges a canvas from its VP8X chunk alone.
constexpr uint64_t kMostWebpHeaderBytes = 4096;

}  // namespace

PictureHeader ReadWebpHeader(const PictureHeaderSource& source) {
  PictureHeader header;
  header.format = PictureFormat::webp;
  header.state = PictureHeaderState::damaged;
  uint8_t bytes[kMostWebpHeaderBytes];
  const uint64_t wanted = std::min(kMostWebpHeaderBytes, source.size);
  // Within the reach when it is nearer: what lies past it is unknown.
  const uint64_t readable = std::min(wanted, source.reach);
  if (readable < wanted) source.pastReach = true;
  const uint64_t got = source.Some(0, bytes, readable);
  WebPBitstreamFeatures features{};
  const VP8StatusCode status = WebPGetFeatures(bytes, got, &features);
  if (status == VP8_STATUS_OK && features.width > 0 && features.height > 0) {
    header.state = PictureHeaderState::found;
    header.width = static_cast<uint32_t>(features.width);
    header.height = static_cast<uint32_t>(features.height);
  } else if (status == VP8_STATUS_NOT_ENOUGH_DATA) {
    // The bytes end (or the reach comes) before the header.
    header.state = PictureHeaderState::cut;
  }
  header.headerBytes = source.furthest;
  return header;
}
