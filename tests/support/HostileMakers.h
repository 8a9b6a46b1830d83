#pragma once
// The makers behind the hostile pictures' table (HostilePictures.h), with their sizes as
// parameters, so that a test can make a small one of the same build and decode it.

#include <cstddef>
#include <cstdint>
#include <vector>

// Little-endian fields written into a byte vector.
void PutLe(std::vector<uint8_t>& bytes, size_t at, uint64_t value, size_t count);
void AppendLe(std::vector<uint8_t>& bytes, uint64_t value, size_t count);
void AppendBe(std::vector<uint8_t>& bytes, uint64_t value, size_t count);

// The zlib stream of `bytes` zero bytes, made a slice at a time (never holding them).
std::vector<uint8_t> DeflatedZeros(uint64_t bytes);

// A TIFF of one grey pixel whose first directory holds `tags` private tags, each pointing at
// the same blob of `blobBytes` after it: libtiff reads every tag's data as it opens the directory.
std::vector<uint8_t> TiffOfBlobTags(uint32_t tags, uint32_t blobBytes);
// A black RGB TIFF of 8 bits a sample in one deflated strip.
std::vector<uint8_t> TiffOfOneDeflatedStrip(uint32_t width, uint32_t height);
// A transparent black RGBA TIFF of `bits` a sample (32: floats), deflated in strips of 16 rows,
// turned as `orientation` says (1: as stored, 6: turned right).
std::vector<uint8_t> TiffOfDeflatedRgba(uint32_t width, uint32_t height, uint16_t bits, bool floats,
                                        uint16_t orientation);

// A BMP header of any depth (1 to 32; compression 1 and 2 are run-length pixels of 8 and 4
// bits) with a grey palette where it has one, then `fill` repeated up to `fileBytes`: its pixels
// cut there when the header claims more.
std::vector<uint8_t> BmpCutAt(uint32_t width, uint32_t height, uint16_t bits, uint32_t compression,
                              const std::vector<uint8_t>& fill, uint64_t fileBytes);

// A progressive grey JPEG of `side` x `side` whose frame is followed by `scans` scans of no data
// (each one still walks every block), Huffman or arithmetic coded.
std::vector<uint8_t> JpegOfEmptyScans(uint32_t side, uint32_t scans, bool arithmetic);

// A lossless WebP of one colour (RGBA) at any size: its codes are of one symbol each, so its
// pixels take no bits and the file is a few dozen bytes whatever its sides.
std::vector<uint8_t> LosslessWebpOfOneColour(uint32_t width, uint32_t height, uint32_t rgba);
// An animated WebP of a `canvas` x `canvas` canvas and `frames` frames of 16 x 16 each.
std::vector<uint8_t> AnimatedWebpOfSmallFrames(uint32_t canvas, uint32_t frames);

// A GIF of one 1 x 1 frame that follows a comment extension of `subBlocks` full sub-blocks.
std::vector<uint8_t> GifAfterComment(uint32_t subBlocks);

// Headers no decoder here reads, or that claim far more than their record, padded with zeros to
// `fileBytes`.
std::vector<uint8_t> PsdHeader(uint32_t width, uint32_t height, uint64_t fileBytes);
std::vector<uint8_t> IcoClaiming(uint32_t resourceBytes, uint32_t width, uint32_t height, uint64_t fileBytes);
std::vector<uint8_t> TgaClaiming(uint16_t width, uint16_t height, uint64_t fileBytes);
