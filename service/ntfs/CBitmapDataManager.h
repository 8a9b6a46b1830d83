#pragma once
// Recoverability estimate of a stream from the volume's cluster bitmap ($Bitmap, record 6).
// The bitmap is read in windows and kept for the volume last used, so a scan does not
// re-read record 6 and the bitmap for every run.

#include <cstdint>
#include <memory>
#include <vector>

class CNTFSVolume;
class CAttrBase;
class CFileRecord;

class CBitmapDataManager {
 public:
  CBitmapDataManager();
  ~CBitmapDataManager();

  // Percentage for a whole stream: 100 when resident, else the mean of its runs' estimates;
  // 0 for a stream whose run list did not decode whole.
  uint32_t ReadBitmapNTFS(const CNTFSVolume& volume, const CAttrBase& data);
  // Percentage for one run: bitmap bytes of the run that are all free, out of its bytes.
  uint32_t ReadBitmapNTFS(const CNTFSVolume& volume, int64_t lcn, uint64_t count);
  // Forgets the cached bitmap; call before the volume it came from is destroyed.
  void Release();

 private:
  bool Attach(const CNTFSVolume& volume);
  // Hands the bitmap bytes [offset, offset + length) to `visit`, window by window.
  template <class Visit>
  bool ReadBitmap(uint64_t offset, uint64_t length, Visit visit);

  const CNTFSVolume* m_Volume = nullptr;
  std::unique_ptr<CFileRecord> m_BitmapRecord;
  const CAttrBase* m_Bitmap = nullptr;
  uint64_t m_WindowStart = 0;
  std::vector<uint8_t> m_Window;
};
