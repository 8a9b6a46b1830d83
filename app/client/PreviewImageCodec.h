#pragma once
// How the file request clients tell picture data from other data and re-encode thumbnails. The
// client library holds no image code (it links QtCore only): the application installs the codec
// of its GUI library at start-up; until then nothing counts as a picture.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

using PreviewBytes = std::vector<uint8_t>;

struct PreviewImageCodec {
  // True when the data decode as a picture, or are a PDF (the picture window draws its first page).
  std::function<bool(const PreviewBytes& data)> isImage;
  // The picture re-encoded as JPEG with the compression factor aimKB * 1000 / data length (used
  // as best quality above 1); nullopt for data that are no bitmap picture.
  std::function<std::optional<PreviewBytes>(const PreviewBytes& data, int64_t aimKB)> compress;
};

// The codec in use (install it on the main thread before any client is made).
PreviewImageCodec& CurrentPreviewImageCodec();
