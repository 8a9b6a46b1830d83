/*
 * Estimates how much of a stream could still be recovered by counting the bitmap bytes whose
 * clusters are all free. A stream is split into its runs, each run is mapped to a bit range, and
 * that range is read through a cached window of the bitmap. The record, the stream pointer and the
 * window all belong to the volume attached last, and are replaced together when another volume
 * comes in.
 */
#include "CBitmapDataManager.h"

#include <algorithm>
#include <cstring>

#include "CFileRecord.h"
#include "CNTFSVolume.h"

namespace {
constexpr uint64_t kWindowBytes = 256 * 1024;
}

CBitmapDataManager::CBitmapDataManager() = default;
CBitmapDataManager::~CBitmapDataManager() = default;

void CBitmapDataManager::Release() {
  m_Volume = nullptr;
  // Points into m_BitmapRecord, so it must not outlive the reset on the next line.
  m_Bitmap = nullptr;
  m_BitmapRecord.reset();
  m_Window.clear();
}

bool CBitmapDataManager::Attach(const CNTFSVolume& volume) {
  // A failed attach is remembered as well: the same volume keeps giving false until Release or
  // another volume intervenes. Volumes are told apart by address alone.
  if (m_Volume == &volume) return m_Bitmap != nullptr;
  Release();
  m_Volume = &volume;
  m_BitmapRecord = std::make_unique<CFileRecord>(&volume);
  m_BitmapRecord->SetAttrMask(ntfs::kMaskData);
  if (m_BitmapRecord->ParseFileRecord(ntfs::kMFTRecordBitmap) && m_BitmapRecord->ParseAttrs())
    m_Bitmap = m_BitmapRecord->FindStream();
  return m_Bitmap != nullptr;
}

// A template: it runs for every run of every found file, where a std::function would allocate.
template <class Visit>
bool CBitmapDataManager::ReadBitmap(uint64_t offset, uint64_t length, Visit visit) {
  uint64_t size = m_Bitmap->GetDataSize();
  // Written as a subtraction so that offset + length cannot overflow. A range running past the end
  // is refused whole, with no call to visit.
  if (offset > size || length > size - offset) return false;
  while (length > 0) {
    // An empty window contains no offset, so the first read always loads one.
    if (offset < m_WindowStart || offset >= m_WindowStart + m_Window.size()) {
      // Windows start at multiples of 256 KiB: offset 300000 loads from 262144. The last one is
      // cut to the end of the bitmap.
      m_WindowStart = offset - offset % kWindowBytes;
      m_Window.resize(size_t(std::min(kWindowBytes, size - m_WindowStart)));
      size_t read = 0;
      if (!m_Bitmap->ReadData(m_WindowStart, m_Window.data(), m_Window.size(), &read) || read != m_Window.size()) {
        // A partly filled window must not stay cached, or later calls would take its bytes for
        // bitmap data.
        m_Window.clear();
        return false;
      }
    }
    size_t from = size_t(offset - m_WindowStart);
    size_t take = size_t(std::min<uint64_t>(length, m_Window.size() - from));
    visit(m_Window.data() + from, take);
    offset += take;
    length -= take;
  }
  return true;
}

uint32_t CBitmapDataManager::ReadBitmapNTFS(const CNTFSVolume& volume, int64_t lcn, uint64_t count) {
  // A run with a negative LCN has no place in the bitmap and counts as fully recoverable.
  if (lcn < 0) return 100;
  if (!Attach(volume)) return 0;
  uint64_t cluster = uint64_t(lcn);
  uint64_t byte = cluster / 8;
  // Clusters the bitmap does not cover cannot be read back: nothing is recoverable there.
  if (byte >= m_Bitmap->GetDataSize()) return 0;
  unsigned shift = unsigned(cluster % 8);
  uint64_t bytes = 1;
  unsigned lastBits = 0;
  // The run goes beyond its first byte. Clusters 13 to 22 (lcn 13, count 10) have shift 5, so 3
  // bits fall in byte 1 and rest is 7; that gives lastBits 7 and 2 bytes, with masks 0xE0 and
  // 0x7F.
  if (8 - shift < count) {
    uint64_t rest = count - (8 - shift);
    bytes = rest / 8 + 1;
    lastBits = unsigned(rest % 8);
  }
  if (lastBits != 0) bytes += 1;
  // Only the bits of the run count: the first byte from `shift`, the last up to `lastBits`.
  const uint8_t firstMask = bytes == 1 ? uint8_t((0xFF >> (8 - count)) << shift) : uint8_t(0xFF << shift);
  const uint8_t lastMask = lastBits != 0 ? uint8_t(0xFF >> (8 - lastBits)) : 0xFF;
  uint64_t position = 0, free = 0;
  bool ok = ReadBitmap(byte, bytes, [&](const uint8_t* p, size_t n) {
    // The first and last bytes through their masks, those between whole.
    size_t i = 0;
    if (position == 0) free += (p[i++] & firstMask) == 0;
    // Holds back the final byte only in the window that ends the run; a one-byte run was already
    // handled by firstMask.
    const size_t middleEnd = position + n == bytes && bytes > 1 ? n - 1 : n;
    for (; i < middleEnd; ++i) free += p[i] == 0;
    if (i < n) free += (p[i] & lastMask) == 0;
    position += n;
  });
  // One used cluster disqualifies its whole byte: with cluster 14 in use, the run 13 to 22 scores
  // 1 of 2 bytes, or 50.
  return ok ? uint32_t(free * 100 / bytes) : 0;
}

uint32_t CBitmapDataManager::ReadBitmapNTFS(const CNTFSVolume& volume, const CAttrBase& data) {
  if (!data.IsNonResident()) return 100;
  if (!data.IsRunListValid()) return 0;
  // The cast relies on the IsNonResident check above.
  const auto& runs = static_cast<const CAttrNonResident&>(data).GetDataRuns();
  if (runs.empty()) return 0;
  uint64_t sum = 0;
  for (const auto& run : runs) sum += ReadBitmapNTFS(volume, run.LCN, run.Clusters);
  // Each run weighs the same whatever its length: a one-cluster run at 0 and a huge one at 100
  // average 50.
  return uint32_t(sum / runs.size());
}
