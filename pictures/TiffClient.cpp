#include "TiffClient.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Bytes from `at`, up to the end of the bytes, the overlay's in its place.
size_t ReadAround(TiffClientSource& source, uint64_t at, uint8_t* out, size_t wanted) {
  const TiffOverlay& overlay = source.overlay;
  const uint64_t overlayEnd = overlay.at + overlay.bytes.size();
  size_t done = 0;
  while (done < wanted) {
    const uint64_t here = at + done;
    if (here >= overlay.at && here < overlayEnd) {
      const size_t count = static_cast<size_t>(std::min<uint64_t>(wanted - done, overlayEnd - here));
      std::memcpy(out + done, &overlay.bytes[here - overlay.at], count);
      // The directory's own bytes, as the file holds them.
      source.furthest = std::max(source.furthest, here + count);
      done += count;
      continue;
    }
    const size_t ask =
        static_cast<size_t>(here < overlay.at ? std::min<uint64_t>(wanted - done, overlay.at - here) : wanted - done);
    const size_t got = source.bytes.ReadAt(here, out + done, ask);
    source.furthest = std::max(source.furthest, here + got);
    done += got;
    if (got < ask) break;
  }
  return done;
}

tmsize_t ReadTiffBytes(thandle_t handle, void* out, tmsize_t wanted) {
  auto* source = static_cast<TiffClientSource*>(handle);
  if (wanted <= 0) return 0;
  const size_t count = ReadAround(*source, source->at, static_cast<uint8_t*>(out), static_cast<size_t>(wanted));
  source->at += count;
  source->ended = source->ended || count < static_cast<size_t>(wanted);
  return static_cast<tmsize_t>(count);
}

tmsize_t RefuseWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekTiff(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffClientSource*>(handle);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = source->at;
  if (whence == SEEK_END) base = source->bytes.Size();
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  // Past the end is allowed, as for a file: reads there bring nothing.
  source->at = base + offset;
  return source->at;
}

int CloseTiff(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) { return static_cast<TiffClientSource*>(handle)->bytes.Size(); }
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

// The library's complaints about a damaged file are answered by the caller's failure.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

TIFF* OpenTiffClient(TiffClientSource& source, const char* mode, tmsize_t largestAlloc) {
  // libtiff copies the options into the TIFF it opens.
  const std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), largestAlloc);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
  return TIFFClientOpenExt("image", mode, &source, ReadTiffBytes, RefuseWrite, SeekTiff, CloseTiff, TiffSize, NoMap,
                           NoUnmap, options.get());
}

namespace {

// The tags the decoder reads (libtiff's colour, layout and codec fields); every other tag's data
// is read by the library only to be held.
constexpr uint16_t kUsedTags[] = {
    256, 257, 258, 259, 262, 266, 273, 274, 277, 278, 279, 280, 281,   282,   283,   284,   296,
    301, 317, 318, 319, 320, 322, 323, 324, 325, 332, 334, 338, 339,   340,   341,   347,   512,
    513, 514, 515, 517, 518, 519, 520, 521, 529, 530, 531, 532, 32995, 32996, 32997, 32998, 50674,
};

bool Used(uint16_t tag) { return std::find(std::begin(kUsedTags), std::end(kUsedTags), tag) != std::end(kUsedTags); }

uint64_t TypeBytes(uint16_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
    case 13:
      return 4;
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18:
      return 8;
    default:
      return 0;
  }
}

// The entries of a directory read at most (a classic TIFF's count holds no more).
constexpr uint64_t kMostEntries = 65535;

}  // namespace

TiffOverlay UsedTiffDirectory(PictureSource& source) {
  uint8_t head[16];
  if (!source.ReadAll(0, head, 8)) return {};
  const bool big = head[0] == 'M';
  const auto number = [big](const uint8_t* at, int count) {
    uint64_t value = 0;
    for (int k = 0; k < count; ++k) value |= uint64_t{at[big ? count - 1 - k : k]} << (8 * k);
    return value;
  };
  const bool bigTiff = number(head + 2, 2) == 43;
  uint64_t directory = number(head + 4, 4);
  if (bigTiff) {
    if (!source.ReadAll(0, head, 16)) return {};
    directory = number(head + 8, 8);
  }
  const size_t countBytes = bigTiff ? 8 : 2, entryBytes = bigTiff ? 20 : 12, valueBytes = bigTiff ? 8 : 4;
  uint8_t countField[8];
  if (!source.ReadAll(directory, countField, countBytes)) return {};
  const uint64_t entries = number(countField, static_cast<int>(countBytes));
  if (entries == 0 || entries > kMostEntries) return {};
  // The entries and the next directory's offset after them, as the library reads them.
  std::vector<uint8_t> table(static_cast<size_t>(entries) * entryBytes + valueBytes);
  if (!source.ReadAll(directory + countBytes, table.data(), table.size())) return {};
  TiffOverlay overlay;
  overlay.at = directory;
  overlay.directoryEnd = directory + countBytes + table.size();
  overlay.bytes.assign(countBytes + table.size(), 0);
  uint64_t kept = 0;
  for (size_t at = 0; at < entries * entryBytes; at += entryBytes) {
    const uint8_t* entry = &table[at];
    const uint64_t count = number(entry + 4, bigTiff ? 8 : 4);
    const uint64_t size = TypeBytes(static_cast<uint16_t>(number(entry + 2, 2)));
    // Values held in the entry itself cost nothing: only data elsewhere is left out.
    const bool inEntry = size != 0 && count <= valueBytes / size;
    if (!inEntry && !Used(static_cast<uint16_t>(number(entry, 2)))) continue;
    std::memcpy(&overlay.bytes[countBytes + kept * entryBytes], entry, entryBytes);
    ++kept;
  }
  if (kept == entries) return {};
  // The count of the entries kept, in the file's byte order, and the next directory's offset.
  for (size_t k = 0; k < countBytes; ++k)
    overlay.bytes[big ? countBytes - 1 - k : k] = static_cast<uint8_t>(kept >> (8 * k));
  std::memcpy(&overlay.bytes[countBytes + kept * entryBytes], &table[entries * entryBytes], valueBytes);
  return overlay;
}
