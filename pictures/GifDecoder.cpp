#include "ImageDecoders.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace NSImageExpansion {
namespace {

struct GifSource {
  const uint8_t* bytes;
  size_t size;
  size_t at = 0;
};

int ReadGifBytes(GifFileType* gif, GifByteType* out, int wanted) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  if (wanted <= 0) return 0;
  const size_t count = std::min(static_cast<size_t>(wanted), source->size - source->at);
  std::memcpy(out, source->bytes + source->at, count);
  source->at += count;
  return static_cast<int>(count);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// The transparent colour index of a graphic control block; -1 for none.
int TransparentIndex(const GifByteType* block) {
  if (block == nullptr || block[0] < 4 || !(block[1] & 0x01)) return -1;
  return block[4];
}

// The first frame's rows into the canvas (clipped to it); false on a damaged frame.
bool ReadFrame(GifFileType* gif, int transparent, NSBitmapImage& canvas) {
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (colours == nullptr || colours->Colors == nullptr || frame.Width <= 0 || frame.Height <= 0 ||
      frame.Left < 0 || frame.Top < 0)
    return false;
  std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
  // Interlaced frames store every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
  const int firstRows[] = {0, 4, 2, 1};
  const int rowSteps[] = {8, 8, 4, 2};
  const int passes = frame.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int first = frame.Interlace ? firstRows[pass] : 0;
    const int step = frame.Interlace ? rowSteps[pass] : 1;
    for (int row = first; row < frame.Height; row += step) {
      if (DGifGetLine(gif, line.data(), frame.Width) != GIF_OK) return false;
      const uint64_t y = static_cast<uint64_t>(frame.Top) + static_cast<uint64_t>(row);
      if (y >= canvas.height) continue;
      for (int x = 0; x < frame.Width; ++x) {
        const uint64_t cx = static_cast<uint64_t>(frame.Left) + static_cast<uint64_t>(x);
        const int index = line[static_cast<size_t>(x)];
        if (cx >= canvas.width || index == transparent || index >= colours->ColorCount) continue;
        const GifColorType& colour = colours->Colors[index];
        uint8_t* pixel = &canvas.rgba[(y * canvas.width + cx) * 4];
        pixel[0] = colour.Red;
        pixel[1] = colour.Green;
        pixel[2] = colour.Blue;
        pixel[3] = 255;
      }
    }
  }
  return true;
}

}  // namespace

bool IsGif(const std::vector<uint8_t>& data) {
  return data.size() >= 6 && (std::memcmp(data.data(), "GIF87a", 6) == 0 || std::memcmp(data.data(), "GIF89a", 6) == 0);
}

bool DecodeGif(const std::vector<uint8_t>& data, NSBitmapImage& image) {
  GifSource source{data.data(), data.size()};
  int error = 0;
  const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, ReadGifBytes, &error));
  if (!gif || !PixelsAllowed(static_cast<uint64_t>(std::max(gif->SWidth, 0)), static_cast<uint64_t>(std::max(gif->SHeight, 0))))
    return false;
  int transparent = -1;
  // Every record consumes bytes of the data: the walk ends with them at the latest.
  for (size_t records = 0; records <= data.size(); ++records) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) != GIF_OK) return false;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      // A frame may declare more than the screen; it is decoded whole, so it is held to the bound too.
      if (DGifGetImageDesc(gif.get()) != GIF_OK ||
          !PixelsAllowed(static_cast<uint64_t>(std::max(gif->Image.Width, 0)),
                         static_cast<uint64_t>(std::max(gif->Image.Height, 0))))
        return false;
      NSBitmapImage canvas;
      canvas.width = static_cast<uint32_t>(gif->SWidth);
      canvas.height = static_cast<uint32_t>(gif->SHeight);
      // Pixels no frame covers stay transparent.
      canvas.rgba.assign(static_cast<size_t>(canvas.width) * canvas.height * 4, 0);
      if (!ReadFrame(gif.get(), transparent, canvas)) return false;
      image = std::move(canvas);
      return true;
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK) return false;
      if (code == GRAPHICS_EXT_FUNC_CODE) transparent = TransparentIndex(block);
      while (block != nullptr)
        if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK) return false;
    } else {
      return false;  // the end, or a record giflib does not know, before any picture
    }
  }
  return false;
}

}  // namespace NSImageExpansion
