#pragma once
// How the file request clients tell picture data from other data. The
// client library holds no image code (it links QtCore only): the application installs the codec
// of its GUI library at start-up; until then nothing counts as a picture.

#include <cstdint>
#include <functional>
#include <vector>

using PreviewBytes = std::vector<uint8_t>;

struct PreviewImageCodec {
  // True when the data start as a picture (by its header: nothing is decoded), or are a PDF (the
  // picture window draws its first page).
  std::function<bool(const PreviewBytes& data)> isImage;
};

// The codec in use (install it on the main thread before any client is made).
PreviewImageCodec& CurrentPreviewImageCodec();
