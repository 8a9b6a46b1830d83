// Advanced Streaming Format: a header object whose child objects give the file size and the
// kinds of stream (audio or video) the file carries.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises a header object by its 16-byte identifier and walks the child objects that lie within
// the probe buffer. The walk collects a total file size and an extension, starting from the hint's
// own extension and changing it when a stream object is identified. A malformed object refuses the
// candidate, while running out of buffer merely ends the walk. The match is then accepted with a
// size if one was found, and without one otherwise.
extern const file_hint file_hint_asf;

namespace {
const unsigned char kHeaderObject[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                       0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const unsigned char kFileProperties[] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                         0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const unsigned char kStreamProperties[] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                           0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const unsigned char kAudioMedia[] = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                     0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
const unsigned char kVideoMedia[] = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                                     0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
// 16 bytes of identifier, 8 of size, 4 of object count and 2 more put the first child object at
// 30.
constexpr uint64_t kHeaderObjectBytes = 30;
constexpr uint64_t kObjectHeader = 24;
constexpr uint64_t kPropertiesObject = 40;
constexpr uint64_t kSmallestFile = 86;

int header_check_asf(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint64_t headerSize = header.Le64(16);
  const uint32_t objects = header.Le32(24);
  // Real headers run past the probe; the walk below reads only the objects inside it.
  if (headerSize < kHeaderObjectBytes || objects < 4) return 0;
  const char* extension = file_hint_asf.extension;
  uint64_t fileSize = 0;
  uint64_t at = kHeaderObjectBytes;
  for (uint32_t counted = 1; counted <= objects && at + kPropertiesObject < buffer_size; ++counted) {
    const uint64_t size = header.Le64(at + 16);
    // An object's size counts its own 24-byte header, so a smaller value is malformed; a size of 0
    // would also leave the walk on the same object.
    if (size < kObjectHeader) return 0;
    if (header.Equals(at, kFileProperties, sizeof(kFileProperties))) {
      if (size < kPropertiesObject) return 0;
      fileSize = header.Le64(at + 40);
      if (fileSize < kSmallestFile) return 0;
    } else if (header.Equals(at, kStreamProperties, sizeof(kStreamProperties))) {
      if (size < kPropertiesObject) return 0;
      // The stream type identifier comes straight after the 24-byte object header, at bytes 24 to
      // 39, which is why 40 bytes are required of the object.
      if (header.Equals(at + kObjectHeader, kAudioMedia, sizeof(kAudioMedia))) extension = "wma";
      if (header.Equals(at + kObjectHeader, kVideoMedia, sizeof(kVideoMedia))) extension = "wmv";
    }
    // An object larger than the buffer puts its successor outside the probe. Leaving here also
    // keeps the addition below from overflowing, since both terms are then bounded by a 32-bit
    // size.
    if (size > buffer_size) break;
    at += size;
  }
  // A file size below 86 was refused in the loop, so 0 can only mean that no file properties
  // object was reached.
  if (fileSize == 0) return accept_match(file_recovery_new, extension);
  return accept_sized(file_recovery_new, extension, fileSize);
}

void register_header_check_asf(file_stats_entry* stats) {
  register_header_check(0, kHeaderObject, sizeof(kHeaderObject), header_check_asf, stats);
}
}  // namespace

const file_hint file_hint_asf = {"asf", "ASF, WMA, WMV: Advanced Streaming Format used for Audio/Video", 2147483647,
                                 register_header_check_asf};
