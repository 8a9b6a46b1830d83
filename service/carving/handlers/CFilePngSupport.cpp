/*
 * Sizes a PNG by walking its chunks from the signature to IEND and adding up their lengths. A
 * chunk type outside the known list, or a chunk header off the device, rejects the file; checksums
 * are not examined.
 */
#include "CFilePngSupport.h"

#include "ByteOrder.h"
#include "CFileBytes.h"

#include <cstring>

namespace {
const uint8_t kPngSign[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

const char kKnownChunks[][5] = {"IHDR", "cHRM", "gAMA", "sBIT", "PLTE", "bKGD", "hIST", "tRNS",
                                "oFFs", "pHYs", "sCAL", "IDAT", "tIME", "tEXt", "zTXt", "fRAc",
                                "gIFg", "gIFt", "gIFx", "IEND", "iCCP", "sRGB", "iTXt", "sPLT"};

bool IsKnownChunk(const uint8_t* type) {
  for (const auto& known : kKnownChunks)
    if (std::memcmp(type, known, 4) == 0) return true;
  return false;
}
}  // namespace

CFilePngSupport::CFilePngSupport() : CTableFileSupport("FILE_TYPE_PNG", kPngSign, sizeof kPngSign) {}

bool CFilePngSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  uint64_t header = 8;
  uint8_t chunk[8];
  file.Copy(header, chunk, sizeof chunk);
  uint64_t length = LoadBe(chunk, 4);
  // Counts the 8-byte signature plus 12 bytes for the chunk's length, type and checksum fields.
  // With an IHDR of 13, one IDAT of 100 and an empty IEND, size goes 33, 145, 157.
  uint64_t size = length + 20;
  while (std::memcmp(chunk + 4, "IEND", 4) != 0) {
    if (!IsKnownChunk(chunk + 4)) return false;
    header += length + 12;
    // Chunk headers only move forward; the next one must lie on the device.
    if (!file.OnDevice(header, sizeof chunk)) return false;
    file.Copy(header, chunk, sizeof chunk);
    length = LoadBe(chunk, 4);
    size += length + 12;
  }
  Accept(info, size, "png");
  return true;
}
