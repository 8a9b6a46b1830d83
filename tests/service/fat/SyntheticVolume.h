#pragma once
// Small FAT16, FAT32 and exFAT volumes built byte by byte in a temporary device folder,
// for the edge cases the committed images do not show.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

class SyntheticVolume {
 public:
  // A sparse image of `bytes` bytes; the boot sector is filled in by the callers.
  explicit SyntheticVolume(uint64_t bytes) : m_Size(bytes) {
    char pattern[] = "/tmp/mirendale-fat-XXXXXX";
    m_Dir = ::mkdtemp(pattern);
    ::setenv("MIRENDALE_DEVICE_DIR", m_Dir.c_str(), 1);
  }
  ~SyntheticVolume() {
    std::error_code ec;
    std::filesystem::remove_all(m_Dir, ec);
  }

  void Put(uint64_t offset, const void* data, size_t len) {
    const auto* p = static_cast<const uint8_t*>(data);
    m_Writes.push_back({offset, std::vector<uint8_t>(p, p + len)});
  }
  void Put16(uint64_t offset, uint16_t v) { uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)}; Put(offset, b, 2); }
  void Put32(uint64_t offset, uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Put(offset, b, 4);
  }
  void Put64(uint64_t offset, uint64_t v) { Put32(offset, uint32_t(v)); Put32(offset + 4, uint32_t(v >> 32)); }

  // Writes the image as <dir>/<name> and answers the BSD name.
  std::string Save(const std::string& name = "disk0s1") {
    const std::string path = m_Dir + "/" + name;
    std::filesystem::remove(path);
    {
      std::ofstream out(path, std::ios::binary);
    }
    std::filesystem::resize_file(path, m_Size);
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    for (const auto& w : m_Writes) {
      out.seekp(static_cast<std::streamoff>(w.offset));
      out.write(reinterpret_cast<const char*>(w.bytes.data()), static_cast<std::streamsize>(w.bytes.size()));
    }
    return name;
  }
  const std::string& Dir() const { return m_Dir; }

 private:
  struct Write {
    uint64_t offset;
    std::vector<uint8_t> bytes;
  };
  uint64_t m_Size;
  std::string m_Dir;
  std::vector<Write> m_Writes;
};

// 32-byte FAT directory entry.
inline std::vector<uint8_t> FatEntry(const char* name83, uint8_t attr, uint32_t cluster, uint32_t size,
                                     uint16_t date = 0x4F21, uint16_t time = 0x6C5D) {
  std::vector<uint8_t> e(32, 0);
  std::memcpy(e.data(), name83, 11);
  e[11] = attr;
  auto put16 = [&](size_t off, uint16_t v) { e[off] = uint8_t(v); e[off + 1] = uint8_t(v >> 8); };
  put16(14, time); put16(16, date); put16(18, date);
  put16(20, uint16_t(cluster >> 16)); put16(22, time); put16(24, date); put16(26, uint16_t(cluster));
  e[28] = uint8_t(size); e[29] = uint8_t(size >> 8); e[30] = uint8_t(size >> 16); e[31] = uint8_t(size >> 24);
  return e;
}

// Long-name entries (in disk order, last part first) for UTF-16 units.
inline std::vector<uint8_t> FatLongEntries(const std::u16string& name) {
  static const size_t offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  const size_t parts = (name.size() + 12) / 13;
  std::vector<uint8_t> out;
  for (size_t p = parts; p-- > 0;) {
    std::vector<uint8_t> e(32, 0);
    e[0] = uint8_t((p + 1) | (p + 1 == parts ? 0x40 : 0));
    e[11] = 0x0F;
    for (size_t k = 0; k < 13; ++k) {
      const size_t i = p * 13 + k;
      const uint16_t c = i < name.size() ? uint16_t(name[i]) : (i == name.size() ? 0x0000 : 0xFFFF);
      e[offsets[k]] = uint8_t(c);
      e[offsets[k] + 1] = uint8_t(c >> 8);
    }
    out.insert(out.end(), e.begin(), e.end());
  }
  return out;
}

// exFAT boot sector: 512-byte sectors, FAT at sector 2048, heap at sector 32768, 4000
// clusters, root at cluster 4; clusters of 512 << clusterShift bytes.
inline void WriteExFatBoot(SyntheticVolume& image, uint8_t clusterShift, uint8_t fats = 1) {
  std::vector<uint8_t> boot(512, 0);
  std::memcpy(boot.data() + 3, "EXFAT   ", 8);
  image.Put(0, boot.data(), boot.size());
  image.Put32(80, 2048);
  image.Put32(84, 64);
  image.Put32(88, 32768);
  image.Put32(92, 4000);
  image.Put32(96, 4);
  uint8_t shifts[3] = {9, clusterShift, fats};
  image.Put(108, shifts, 3);
  image.Put16(510, 0xAA55);
}

// FAT16 boot sector: 512-byte sectors, 2048-byte clusters, one reserved sector, two FATs of
// 200 sectors, a root region of 512 entries at 205312, the data area from 221696, 60000 sectors.
inline void WriteFat16Boot(SyntheticVolume& image) {
  std::vector<uint8_t> boot(512, 0);
  std::memcpy(boot.data() + 54, "FAT16   ", 8);
  image.Put(0, boot.data(), boot.size());
  image.Put16(11, 512);
  const uint8_t spc = 4, fats = 2;
  image.Put(13, &spc, 1);
  image.Put16(14, 1);
  image.Put(16, &fats, 1);
  image.Put16(17, 512);
  image.Put16(19, 60000);
  image.Put16(22, 200);
  image.Put16(510, 0xAA55);
}

// A FAT32 layout: 512-byte sectors, 32 reserved sectors, two FATs, root at cluster 2.
struct Fat32Layout {
  uint32_t sectorsPerCluster = 8;
  uint32_t totalSectors = 65536 * 8;
  uint32_t sectorsPerFat = 520;
  uint64_t FatOffset() const { return 32 * 512; }
  uint64_t DataOffset() const { return FatOffset() + 2ull * sectorsPerFat * 512; }
  uint32_t ClusterSize() const { return sectorsPerCluster * 512; }
  uint64_t ClusterOffset(uint32_t c) const { return DataOffset() + uint64_t(c - 2) * ClusterSize(); }
  uint64_t ImageBytes() const { return uint64_t(totalSectors) * 512; }

  void WriteBoot(SyntheticVolume& v, uint16_t bytesPerSector = 512) const {
    std::vector<uint8_t> boot(512, 0);
    std::memcpy(boot.data() + 82, "FAT32   ", 8);
    v.Put(0, boot.data(), boot.size());
    v.Put16(11, bytesPerSector);
    uint8_t spc = uint8_t(sectorsPerCluster);
    v.Put(13, &spc, 1);
    v.Put16(14, 32);
    uint8_t fats = 2;
    v.Put(16, &fats, 1);
    v.Put32(32, totalSectors);
    v.Put32(36, sectorsPerFat);
    v.Put32(44, 2);
    v.Put16(510, 0xAA55);
  }
  void SetFat(SyntheticVolume& v, uint32_t cluster, uint32_t value) const { v.Put32(FatOffset() + 4ull * cluster, value); }
};
