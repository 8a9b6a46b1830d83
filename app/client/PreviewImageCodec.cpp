/*
 * Keeps one codec for the whole process, built on first call.
 */
#include "PreviewImageCodec.h"

PreviewImageCodec& CurrentPreviewImageCodec() {
  static PreviewImageCodec codec{[](const PreviewBytes&) { return false; }};
  return codec;
}
