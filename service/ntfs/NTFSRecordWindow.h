#pragma once
// Raw MFT records read many at a time: a scan asks for records in ascending order and the
// window reads the next megabyte of them in one go.

#include <cstddef>
#include <cstdint>
#include <vector>

class CNTFSVolume;

class NTFSRecordWindow {
 public:
  enum class Source {
    MFTRuns,     // through the $MFT's data runs (records of the current MFT)
    Contiguous,  // from the MFT's first cluster on, as if the MFT were contiguous
  };
  static constexpr size_t kWindowBytes = 1024 * 1024;

  NTFSRecordWindow(const CNTFSVolume& volume, Source source, size_t windowBytes = kWindowBytes);

  // Record `index` raw (not fixed up; record-size bytes), or nullptr when it cannot be read.
  // Valid until the next call. The caller may fix it up in place (asked for again, the record
  // then comes back changed). A window loaded for it holds no record from `end` on.
  uint8_t* Get(uint64_t index, uint64_t end = UINT64_MAX);

 private:
  bool Load(uint64_t index, uint64_t end);

  const CNTFSVolume& m_Volume;
  Source m_Source;
  size_t m_RecordsPerWindow;
  std::vector<uint8_t> m_Buffer;
  uint64_t m_First = 0;
  uint64_t m_Count = 0;
};
