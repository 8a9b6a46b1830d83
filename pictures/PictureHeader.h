#pragma once
// What a picture's header says, read before any of its pixels: its format and size, and for a
// JPEG how its reader will hold it. The header is read wherever it lies (a JPEG's frame after
// any number of segments, a TIFF's first directory anywhere), through reads at offsets, with a
// bounded walk; the bytes are hostile. Both programs judge a picture from it before its bytes are
// read whole, decoded or sent: one too large to show costs its header only.

#include "PictureVerdict.h"

#include <cstdint>
#include <functional>

enum class PictureHeaderState {
  found,      // the header was read: the size is known
  cut,        // the format's start, but the bytes end before its header
  unreached,  // the format's start, but its header lies past the walk's bound or the reach asked
              // for (the size is unknown: the worst is assumed)
  damaged,    // the format's start, with a header no reader takes
  unknown,    // no format read here
};

struct PictureHeader {
  PictureFormat format = PictureFormat::unknown;
  PictureHeaderState state = PictureHeaderState::unknown;
  uint32_t width = 0;
  uint32_t height = 0;
  // JPEG: a progressive frame, and whether its reader keeps the coefficients of the whole picture
  // (a progressive frame, or one whose first scan leaves components for later scans).
  bool progressive = false;
  bool wholeCoefficients = false;
  // JPEG: the bytes of the whole picture's coefficients, from the frame's components and sampling.
  uint64_t coefficientBytes = 0;
  // PNG, TIFF: bits a sample; PNG: whether it is interlaced.
  uint8_t bitDepth = 0;
  bool interlaced = false;
  // PNG: colours from a palette (Qt's scaled reader drops a palette's transparency).
  bool palette = false;
  // Decoded in rows into the picture shown (the application's decoder for it holds a few rows);
  // else decoded whole at pixelBytes a pixel, as its decoder holds it.
  bool rows = false;
  uint8_t pixelBytes = 4;
  // The bytes from the start that hold what was read: the judgement needs no more of the file.
  uint64_t headerBytes = 0;
};


// The header of a picture of `size` bytes; with `reach`, reading no byte past it.
PictureHeader ReadPictureHeader(const PictureByteReader& read, uint64_t size);
PictureHeader ReadPictureHeader(const PictureByteReader& read, uint64_t size, uint64_t reach);
PictureHeader ReadPictureHeader(const uint8_t* bytes, uint64_t size);

// The most a picture's decode may take (besides the picture shown): room for a 100 megapixel
// picture at four bytes a pixel, and the image readers' allocation limit.
inline constexpr uint64_t kPictureDecodeMiB = 400;

// The least one decode of the picture takes, at any size shown: a JPEG of one scan is read at an
// eighth of its sides, a picture read in rows costs a few rows, others are held whole as their
// decoder holds them. UINT64_MAX for a header not read, or for one whose decoder would read more
// pixels than a whole decode of four bytes a pixel holds within kPictureDecodeMiB (its time is
// bounded too); 0 for an unknown format (its reader's own size judges it).
uint64_t LeastPictureDecodeBytes(const PictureHeader& header);
// What the decode takes at its largest to fit `shownWidth` x `shownHeight` (the scale a JPEG's
// reader picks, and the picture shown), for a header that was found.
uint64_t PictureDecodeBytes(const PictureHeader& header, uint32_t shownWidth, uint32_t shownHeight);
// Too large to show: a header past the walk's bound or the reach, or a least decode past
// kPictureDecodeMiB. Bytes that end before the header are no picture, unless they are a part of
// the file (the header sent for a picture too large to show): that is the reader's to judge.
bool PictureTooLargeToShow(const PictureHeader& header);

// What becomes of a picture (PictureVerdict.h). `part`: the bytes are the start of a larger file.
PictureVerdict JudgePicture(const PictureHeader& header, bool part);
