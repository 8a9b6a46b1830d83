#pragma once

#include "CFileBytes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Hands [from, end) of the file, clipped to the device, to `each` in bounded pieces that overlap by
// `overlap` bytes, so that nothing of that length straddles two pieces unseen. `each` gets the
// piece, its length and its offset, and answers true to stop.
void ForEachPiece(CFileBytes& file, uint64_t from, uint64_t end, size_t overlap,
                  const std::function<bool(const uint8_t*, size_t, uint64_t)>& each);

// Offset of the first occurrence of the needle in [from, end) of the file, clipped to the device.
std::optional<uint64_t> FindInFile(CFileBytes& file, uint64_t from, uint64_t end, const void* needle, size_t length);

// Offset of the needle in a piece of memory.
std::optional<size_t> FindInBytes(const uint8_t* bytes, size_t length, const void* needle, size_t needleLength);

// 64-bit numbers through the file's 32-bit reads.
uint64_t FileLe64(CFileBytes& file, uint64_t off);
uint64_t FileBe64(CFileBytes& file, uint64_t off);

// The UTF-16LE bytes of an ASCII text, as names are stored in many containers.
std::string Utf16Le(const char* ascii);
