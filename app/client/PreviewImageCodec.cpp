#include "PreviewImageCodec.h"

PreviewImageCodec& CurrentPreviewImageCodec() {
  static PreviewImageCodec codec{[](const PreviewBytes&) { return false; },
                                 [](const PreviewBytes&, int64_t) { return std::optional<PreviewBytes>(); }};
  return codec;
}
