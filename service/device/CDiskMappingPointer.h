#pragma once
// Windowed reader of a byte range of a device. The current window of L bytes
// sits in a double buffer of 2 x L; callers look at m_pBuffer + m_Pos directly
// and move with the operations below. Routes, tried in this order: the device of
// that BSD name in the device folder (OpenDeviceByName), or of that absolute path
// by the same rule (OpenDeviceByPath); the kernel extension.
//
// Invariant while the position lies inside the device: the device byte at
// m_Base + m_Pos is at m_pBuffer + m_Pos, and the window holds the L device
// bytes from m_Base on (zero where the device ends or a read came up short).
// A position served without reading always has at least L / 2 bytes of the
// window after it.
//
// The sweep may have the next window read into the other half while it looks at
// the current one (ReadAhead, ReadAheadInParts); that read runs on the reader's own
// threads, writes only the other half and its own result, and SwapBuf takes its bytes
// and result over. Every other operation reads on the calling thread into the current half
// or the caller's memory, so none of them waits for it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PartReadPool;

class CDiskMappingPointer {
 public:
  static constexpr int64_t kDefaultWindowBytes = 8388608;  // window 0 means this
  static constexpr int64_t kMaxWindowBytes = 268435456;
  static constexpr int32_t kErrorNoRoute = 1001;
  static constexpr int32_t kErrorUnusable = -1;  // refused arguments, or the first window unread

  // `end` 0 means no end; `resume` moves the start on when positive. The unit
  // must be a power of two; the window a positive multiple of it, at most
  // kMaxWindowBytes (0 gives kDefaultWindowBytes); the start not negative.
  CDiskMappingPointer(const std::string& path, int64_t start, int64_t end, int64_t resume, int64_t windowBytes,
                      uint32_t blockSize);
  // A second reader on the same open device with a copy of the current
  // window. It does not own the descriptor and must not outlive `other`.
  CDiskMappingPointer(const CDiskMappingPointer& other);
  CDiskMappingPointer& operator=(const CDiskMappingPointer&) = delete;
  virtual ~CDiskMappingPointer();

  // Makes the absolute offset the current position, reading a new window only
  // when the current one cannot serve it. False, changing nothing, when the
  // offset is negative or beyond the device (every offset when its size is unknown).
  bool SetDiskPointer(int64_t absOffset);
  // To the saved origin plus `distance`. False when still inside the saved
  // window (nothing moves) or when the target is beyond the device.
  bool SeekFromOrigin(int64_t distance);
  // Back to the saved origin (rereading its window when it was left); answers m_Base.
  int64_t AfterSeek();
  // Bytes of guaranteed look-ahead from the current position / the saved origin.
  int64_t GetCurrentPosFromMen() const;
  int64_t GetoCurrentPosFromMen() const;
  // The sweep: next window into the other half of the double buffer. Takes over the bytes of
  // a read-ahead of that window (waiting for it to end); reads the window itself otherwise.
  void SwapBuf();
  // Starts reading the window after the current one into the other half of the double buffer
  // and returns at once, so that its bytes arrive while this one is swept. A no-op on the
  // kernel-extension route, past the device end and when m_NextHalf names the current half.
  void ReadAhead();
  // Called on a reading thread as soon as one part of a window read ahead in parts is in:
  // `window` is the half being filled, [from, from + len) the part's place in it. It may only
  // read those bytes (other parts are still being written).
  using PartArrived = std::function<void(const uint8_t* window, size_t from, size_t len)>;
  // ReadAhead with the window read in parts of `partBytes` (a multiple of the unit) by `threads`
  // threads at once, each part handed to `arrived` by the thread that read it, while its bytes
  // are still in that processor's cache. Counts one device read per part. Reads the window
  // whole (ReadAhead) when the parts do not divide it usefully.
  void ReadAheadInParts(size_t partBytes, unsigned threads, PartArrived arrived);

  // Saves m_Base, m_Pos and m_Mark as the origin.
  void SaveOrigin();
  // Device bytes at an absolute offset into `dst` without moving the window:
  // from the window when it holds them, else by one read. Bytes past the
  // device end are zero. False when a read failed (those bytes are zero too).
  bool CopyBytes(int64_t absOffset, uint8_t* dst, size_t len);
  // Whether the device holds `len` bytes from the absolute offset: checked before a found file's
  // bytes are gathered or saved, since CopyBytes answers zeros past the end. A device whose size
  // reads 0 (a loop device detached, a disk that now reports no bytes) holds none.
  bool HoldsRange(int64_t absOffset, uint64_t len) const {
    const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(m_DiskSize, 0));
    return absOffset >= 0 && len <= size && static_cast<uint64_t>(absOffset) <= size - len;
  }
  // The window's own bytes [absOffset, absOffset + len), or null when it does not hold them all.
  const uint8_t* WindowBytes(int64_t absOffset, size_t len) const {
    const auto window = static_cast<uint64_t>(m_ReadBlockBytes);
    if (m_pBuffer == nullptr || absOffset < windowBase_ || len > window ||
        static_cast<uint64_t>(absOffset - windowBase_) > window - len)
      return nullptr;
    return m_pBuffer + (absOffset - windowBase_);
  }

  int64_t m_End = 0;
  int64_t m_ReadBlockBytes = 0;
  int64_t m_Start = 0;
  bool m_bKext = false;
  uint32_t m_BlockSize = 0;
  int32_t m_ErrorCode = 0;
  uint8_t* m_pBuffer = nullptr;
  int64_t m_Pos = 0;
  int64_t m_Mark = 0;
  int32_t m_fd = -1;
  int64_t m_DiskSize = 0;
  int64_t m_Base = 0;
  bool m_NextHalf = false;
  int64_t m_SavedBase = 0;
  int64_t m_SavedPos = 0;
  int64_t m_SavedMark = 0;
  uint8_t* m_RingBuffer = nullptr;  // start of the double buffer (SwapBuf always uses the reader's own)

  // A read failed or came up short inside the device (or, on a device whose size reads 0,
  // short of where the device now says it ends); the bytes it did not bring are zero. Stays set.
  bool m_ReadFailed = false;
  // Device reads made by this reader (one per window, one per part of a window read ahead in
  // parts; CopyBytes outside the window adds one; a read-ahead counts when SwapBuf collects it,
  // also when a move made its window useless).
  uint64_t m_ReadCount = 0;
  uint32_t m_SectorSize = 0;  // 0 when unknown (kernel-extension route)
  std::string m_DevicePath;   // as given; the kernel extension reads by this name

 private:
  // What one read brought: the bytes read or -1 (0 for a window read ahead), whether that is
  // a failure, the errno that explains it, and the device reads made.
  struct ReadOutcome {
    int64_t got = 0;
    bool failed = false;
    int error = 0;
    uint64_t reads = 0;
  };
  // A window being read ahead: where from, into which half, and (once waited for) its outcome.
  struct AheadWindow {
    bool pending = false;
    int64_t base = 0;
    uint8_t* half = nullptr;
    ReadOutcome outcome;
    std::vector<ReadOutcome> parts;  // one per part (one part when read whole), merged into `outcome`
  };

  // `len` device bytes from `offset` into `dst`, zero past what was read, through the
  // descriptor or (given its name) the kernel extension. Touches no member: the read-ahead
  // thread calls it too.
  static ReadOutcome ReadDevice(int fd, const std::string* kextName, int64_t diskSize, int64_t offset, uint8_t* dst,
                                size_t len);
  // ReadDevice through this reader's route.
  // Answers the bytes read or -1; sets lastReadFailed_, m_ReadCount and errno.
  int64_t ReadRange(int64_t offset, uint8_t* dst, size_t len);
  // Makes a read's outcome the reader's own, as ReadRange does; answers the bytes read.
  int64_t ApplyOutcome(const ReadOutcome& outcome);
  // A new window at `base` into m_pBuffer; failures are logged with `kextLog`.
  void ReloadWindow(int64_t base, const char* kextLog);
  // After a window's read: a failure marks the reader and is logged with `kextLog`.
  void NoteWindowRead(int64_t base, const char* kextLog);
  // The half the window after this one can be read ahead into (setting `next` to its offset), or
  // null when nothing is to be read ahead: kernel-extension route, past the device end, the
  // half in use, or that window already being read.
  uint8_t* HalfToReadAhead(int64_t& next) const;
  // Reads the window after this one in parts of `partBytes` on a pool of `threads`, handing each
  // part to `arrived` (when given) on the thread that read it.
  void StartReadAhead(size_t partBytes, unsigned threads, PartArrived arrived);
  // Waits for a pending read-ahead and counts its reads; false when none was pending.
  bool CollectReadAhead();
  bool OpenDescriptorRoute(const std::string& path);
  void ReadFirstWindow();

  std::unique_ptr<uint8_t[]> storage_;
  int64_t windowBase_ = 0;  // device offset of the bytes at m_pBuffer
  bool ownsFd_ = false;
  bool lastReadFailed_ = false;
  AheadWindow ahead_;
  // Declared last: destroyed first, so a read still running ends before the buffer goes.
  std::unique_ptr<PartReadPool> partPool_;
  unsigned partThreads_ = 0;  // as asked of the pool, which may have fewer
};
