// A GIF's header read by giflib, the reader that decodes it: its screen and its first frame,
// walked past any extensions before it, through reads at offsets. A frame may be larger than the
// screen: the picture is judged by the larger.
#include "PictureHeaderSource.h"

#include <gif_lib.h>

#include <algorithm>
#include <memory>

namespace {

// Extension blocks before the first frame passed over at most: past them, judged at its worst.
constexpr int kMostBlocks = 65536;

struct Reading {
  const PictureHeaderSource& source;
  uint64_t at = 0;
};

int ReadOn(GifFileType* gif, GifByteType* out, int wanted) {
  auto* reading = static_cast<Reading*>(gif->UserData);
  if (wanted <= 0) return 0;
  const uint64_t got = reading->source.Some(reading->at, out, static_cast<uint64_t>(wanted));
  reading->at += got;
  return static_cast<int>(got);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

}  // namespace

PictureHeader ReadGifHeader(const PictureHeaderSource& source) {
  PictureHeader header;
  header.format = PictureFormat::gif;
  Reading reading{source};
  int error = 0;
  const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reading, ReadOn, &error));
  const auto ended = [&] {
    // Bytes that end early are a cut file; past the reach, or the walk's bound, the frame may come.
    header.state = source.pastReach            ? PictureHeaderState::unreached
                   : reading.at >= source.size ? PictureHeaderState::cut
                                               : PictureHeaderState::damaged;
    header.headerBytes = source.furthest;
    return header;
  };
  if (!gif) return ended();
  for (int block = 0; block < kMostBlocks; ++block) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) != GIF_OK) return ended();
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.get()) != GIF_OK) return ended();
      const GifImageDesc& frame = gif->Image;
      const auto width = static_cast<uint32_t>(std::max({gif->SWidth, frame.Left + frame.Width, 0}));
      const auto height = static_cast<uint32_t>(std::max({gif->SHeight, frame.Top + frame.Height, 0}));
      header.headerBytes = source.furthest;
      if (frame.Width <= 0 || frame.Height <= 0 || width == 0 || height == 0) {
        header.state = PictureHeaderState::damaged;
        return header;
      }
      header.state = PictureHeaderState::found;
      header.width = width;
      header.height = height;
      return header;
    }
    if (type != EXTENSION_RECORD_TYPE) return ended();
    int code = 0;
    GifByteType* data = nullptr;
    if (DGifGetExtension(gif.get(), &code, &data) != GIF_OK) return ended();
    while (data != nullptr && ++block < kMostBlocks)
      if (DGifGetExtensionNext(gif.get(), &data) != GIF_OK) return ended();
  }
  header.state = PictureHeaderState::unreached;
  header.headerBytes = source.furthest;
  return header;
}
