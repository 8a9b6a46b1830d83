// A TIFF's header read by libtiff itself, the reader that decodes it, through reads at offsets:
// its first directory wherever it lies, every entry the decoder uses as the library takes it.
#include "PictureHeaderSource.h"
#include "TiffClient.h"

#include <cstdarg>
#include <memory>

PictureHeader ReadTiffHeader(const PictureHeaderSource& source) {
  PictureHeader header;
  header.format = PictureFormat::tiff;
  header.state = PictureHeaderState::damaged;
  PictureHeaderBytes bytes(source);
  // The data of tags the decoder never uses is neither read nor held.
  TiffClientSource reading(bytes, UsedTiffDirectory(bytes));
  // "O": strip tables read only when asked for.
  const std::unique_ptr<TIFF, TiffCloser> tiff(OpenTiffClient(reading, "rmO", kLargestTiffTable));
  uint32_t width = 0, height = 0;
  if (!tiff || !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0) {
    // Bytes that end before the directory are a cut file, or the start of one.
    header.state = reading.ended ? PictureHeaderState::cut : PictureHeaderState::damaged;
    header.headerBytes = source.furthest;
    return header;
  }
  header.state = PictureHeaderState::found;
  header.width = width;
  header.height = height;
  uint16_t bits = 8, format = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &format);
  header.bitDepth = static_cast<uint8_t>(std::min<uint16_t>(bits, 255));
  // In a layout the decoder reads in rows (turned upright once small), it is read in rows; other
  // TIFFs are decoded whole by the image reader, floats at 16 bytes a pixel, more than 8 bits at 8.
  header.rows = TiffDecodedInRows(tiff.get());
  header.pixelBytes = format == SAMPLEFORMAT_IEEEFP ? 16 : bits > 8 ? 8 : 4;
  header.headerBytes = source.furthest;
  return header;
}
