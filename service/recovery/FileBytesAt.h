#pragma once
// A found file's bytes at any offset, read where they lie on the volume: a picture's header is
// judged from them without the file being gathered first.
#include "PictureVerdict.h"

#include <cstdint>
#include <functional>

// (offset, into, length) -> bytes copied, fewer only past the file's end or on a failed read.
using FileBytesAt = PictureByteReader;

// The block a found file's bytes are read in, whatever the volume's clusters: what one read at an
// offset costs the disk (a cluster of 32 MiB is never read for a header's few bytes).
inline constexpr uint64_t kFileBlockBytes = 64 * 1024;

// Reads a file of `size` bytes in blocks of `blockBytes` through `readBlock(index, into)`, which
// fills `into` (room for a whole block) with block `index`'s bytes and says whether it could. The
// last block read is kept: a header's walk reads a few bytes at a time.
FileBytesAt KeepingLastBlock(uint64_t size, uint64_t blockBytes,
                             std::function<bool(uint64_t index, uint8_t* into)> readBlock);
