#pragma once
// A new empty FAT32 volume in an image file, made by mkfs.fat, and where its data begin: a test or
// benchmark lays a file's bytes there and names them in a record of its own.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// A new FAT32 volume of `mebibytes` in the file `image`: the offset of its first cluster after the
// root folder's (cluster 2), or 0 when it could not be made.
inline uint64_t NewFat32Volume(const std::string& image, uint64_t mebibytes) {
  const std::string make = "mkfs.fat -F 32 -C '" + image + "' " + std::to_string(mebibytes * 1024) + " >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) return 0;
  std::vector<uint8_t> boot(512);
  const int fd = ::open(image.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  const bool read = ::pread(fd, boot.data(), boot.size(), 0) == 512;
  ::close(fd);
  if (!read) return 0;
  const auto le = [&boot](size_t at, int count) {
    uint64_t value = 0;
    for (int k = count - 1; k >= 0; --k) value = value << 8 | boot[at + static_cast<size_t>(k)];
    return value;
  };
  const uint64_t sector = le(11, 2);
  return (le(14, 2) + le(16, 1) * le(36, 4)) * sector + le(13, 1) * sector;
}
