#include "CDiskMappingPointer.h"

#include "ServiceLog.h"

#include "NSKextManager.h"
#include "RawDevice.h"
#include "PartReadPool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* kKextReloadLog =
    "【日志】读取磁盘数据失败 - ReadKextDisk: [m_Base：%lld] [m_ReadBlockBytes:%lld]";
constexpr const char* kKextSwapLog = "【日志】读取磁盘数据 - ReadKextDisk: [m_Base：%lld] [m_ReadBlockBytes:%lld]";

bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// True when the descriptor's device has a size and `end` is at or past it.
bool EndsAt(int fd, const std::string* kextName, int64_t end) {
  if (kextName != nullptr) return false;
  const std::optional<DeviceGeometry> geometry = QueryDeviceGeometry(fd);
  return geometry && geometry->size > 0 && end >= geometry->size;
}

}  // namespace

CDiskMappingPointer::CDiskMappingPointer(const std::string& path, int64_t start, int64_t end, int64_t resume,
                                         int64_t windowBytes, uint32_t blockSize)
    : m_DevicePath(path) {
  const int64_t unit = blockSize;
  m_BlockSize = blockSize;
  m_Start = start;
  m_ReadBlockBytes = windowBytes == 0 ? kDefaultWindowBytes : windowBytes;
  if (!IsPowerOfTwo(blockSize) || m_ReadBlockBytes < 0 || m_ReadBlockBytes > kMaxWindowBytes ||
      m_ReadBlockBytes % unit != 0 || start < 0) {
    m_ErrorCode = kErrorUnusable;
    return;
  }
  m_End = end - end % unit;
  m_Base = start - start % unit;
  m_Pos = start % unit;
  if (resume > 0) {
    if (m_Base > INT64_MAX - resume) {
      m_ErrorCode = kErrorUnusable;
      return;
    }
    m_Base += resume;
  }

  if (!OpenDescriptorRoute(path)) {
    if (!isLoadingKextSuccessful()) {
      m_ErrorCode = kErrorNoRoute;
      return;
    }
    const int64_t size = OpenKextDisk(path.c_str());
    if (size <= 0) {
      m_ErrorCode = kErrorNoRoute;
      return;
    }
    m_DiskSize = size;
    m_bKext = true;
  }

  // Every read fills its half whole (zero past what it brought), so nothing is zeroed here.
  const auto bytes = static_cast<size_t>(m_ReadBlockBytes) * 2;
  storage_.reset(new (std::nothrow) uint8_t[bytes]);
  if (!storage_) {
    m_ErrorCode = kErrorUnusable;
    return;
  }
  m_pBuffer = storage_.get();
  m_RingBuffer = storage_.get();
  ReadFirstWindow();
  m_NextHalf = true;
  SaveOrigin();
}

bool CDiskMappingPointer::OpenDescriptorRoute(const std::string& path) {
  // A bare name is a device of the device folder, never a file of the working folder; a path is
  // opened by the same rule in its own folder.
  const int fd = path.find('/') == std::string::npos ? OpenDeviceByName(path) : OpenDeviceByPath(path);
  if (fd < 0) return false;
  m_fd = fd;
  ownsFd_ = true;
  if (const auto geometry = QueryDeviceGeometry(fd)) {
    m_DiskSize = geometry->size;
    m_SectorSize = geometry->sectorSize;
  }
  return true;
}

void CDiskMappingPointer::ReadFirstWindow() {
  const int64_t got = ReadRange(m_Base, m_pBuffer, static_cast<size_t>(m_ReadBlockBytes));
  if (got < 0 && m_bKext) {
    m_ErrorCode = kErrorUnusable;
    return;
  }
  if (got <= 0) {
    // Nothing at the start itself: try once more from the window-aligned offset.
    const int64_t aligned = m_Base - m_Base % m_ReadBlockBytes;
    const int64_t again = ReadRange(aligned, m_pBuffer, static_cast<size_t>(m_ReadBlockBytes));
    if (again < 0) {
      ServiceLog("【日志】[read] 磁盘数据读取失败！%s", std::strerror(errno));
      m_ErrorCode = kErrorUnusable;
      return;
    }
    if (aligned < m_Base) {
      m_Pos += m_Base - aligned;
      m_Base = aligned;
    }
  }
  windowBase_ = m_Base;
  m_ReadFailed = lastReadFailed_;
  m_ErrorCode = 0;
}

CDiskMappingPointer::CDiskMappingPointer(const CDiskMappingPointer& other)
    : m_ReadBlockBytes(other.m_ReadBlockBytes),
      m_bKext(other.m_bKext),
      m_BlockSize(other.m_BlockSize),
      m_Pos(other.m_Pos),
      m_Mark(other.m_Mark),
      m_fd(other.m_fd),
      m_DiskSize(other.m_DiskSize),
      m_Base(other.m_Base),
      m_SectorSize(other.m_SectorSize),
      m_DevicePath(other.m_DevicePath),
      windowBase_(other.windowBase_) {
  if (other.m_pBuffer == nullptr) {
    // Nothing to copy from a reader that never became usable.
    m_ErrorCode = other.m_ErrorCode != 0 ? other.m_ErrorCode : kErrorUnusable;
    return;
  }
  const auto bytes = static_cast<size_t>(m_ReadBlockBytes);
  storage_.reset(new (std::nothrow) uint8_t[bytes * 2]);
  if (!storage_) {
    m_ErrorCode = kErrorUnusable;
    return;
  }
  std::memcpy(storage_.get(), other.m_pBuffer, bytes);
  m_pBuffer = storage_.get();
  m_RingBuffer = storage_.get();
}

CDiskMappingPointer::~CDiskMappingPointer() {
  // A read-ahead still running ends before its descriptor closes.
  partPool_.reset();
  if (ownsFd_ && m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

CDiskMappingPointer::ReadOutcome CDiskMappingPointer::ReadDevice(int fd, const std::string* kextName, int64_t diskSize,
                                                                 int64_t offset, uint8_t* dst, size_t len) {
  ReadOutcome outcome;
  size_t wanted = len;
  if (offset < 0) {
    wanted = 0;
  } else if (diskSize > 0) {
    wanted = offset >= diskSize ? 0 : static_cast<size_t>(std::min<int64_t>(len, diskSize - offset));
  }
  int64_t got = 0;
  if (wanted > 0) {
    outcome.reads = 1;
    if (kextName != nullptr) {
      got = ReadKextDisk(kextName->c_str(), static_cast<uint64_t>(offset), wanted, dst) ? static_cast<int64_t>(wanted)
                                                                                        : -1;
    } else {
      got = ReadFullAt(fd, dst, wanted, offset);
    }
  }
  const int savedErrno = errno;
  const size_t filled = got > 0 ? static_cast<size_t>(got) : 0;
  std::memset(dst + filled, 0, len - filled);
  outcome.got = got;
  // Short of what the device holds is a failure too. Without a size to go by (or with a size of
  // 0, which is what a detached loop device reads), a short read is the end of the data only
  // where the device itself now says it ends.
  outcome.failed = got < 0 || offset < 0 || (filled < wanted && (diskSize > 0 || !EndsAt(fd, kextName, offset + got)));
  // A read that came up short inside the device is an I/O failure for the log.
  outcome.error = got < 0 ? savedErrno : EIO;
  return outcome;
}

int64_t CDiskMappingPointer::ReadRange(int64_t offset, uint8_t* dst, size_t len) {
  return ApplyOutcome(ReadDevice(m_fd, m_bKext ? &m_DevicePath : nullptr, m_DiskSize, offset, dst, len));
}

int64_t CDiskMappingPointer::ApplyOutcome(const ReadOutcome& outcome) {
  m_ReadCount += outcome.reads;
  lastReadFailed_ = outcome.failed;
  errno = outcome.error;
  return outcome.got;
}

void CDiskMappingPointer::ReloadWindow(int64_t base, const char* kextLog) {
  windowBase_ = base;
  ReadRange(base, m_pBuffer, static_cast<size_t>(m_ReadBlockBytes));
  NoteWindowRead(base, kextLog);
}

void CDiskMappingPointer::NoteWindowRead(int64_t base, const char* kextLog) {
  if (!lastReadFailed_) return;
  m_ReadFailed = true;
  if (m_bKext) {
    ServiceLog(kextLog, static_cast<long long>(base), static_cast<long long>(m_ReadBlockBytes));
  } else {
    ServiceLog("open: %s", std::strerror(errno));
  }
}

bool CDiskMappingPointer::SetDiskPointer(int64_t absOffset) {
  if (m_pBuffer == nullptr || absOffset < 0 || m_DiskSize <= 0 || absOffset > m_DiskSize) return false;
  const int64_t unit = m_BlockSize;
  const int64_t aligned = absOffset - absOffset % unit;
  const int64_t half = m_ReadBlockBytes / 2;
  if (aligned >= m_Base && aligned <= m_Base + half - unit && m_Pos >= 0 && m_Pos < half) {
    m_Pos = absOffset - m_Base;
  } else {
    m_Base = aligned;
    m_Pos = absOffset - aligned;
    ReloadWindow(aligned, kKextReloadLog);
  }
  m_Mark = m_Pos;
  return true;
}

bool CDiskMappingPointer::SeekFromOrigin(int64_t distance) {
  int64_t fromOrigin = 0;
  int64_t target = 0;
  if (__builtin_add_overflow(m_SavedPos, distance, &fromOrigin) ||
      __builtin_add_overflow(m_SavedBase, fromOrigin, &target)) {
    return false;
  }
  if (fromOrigin < m_ReadBlockBytes / 2 && m_Base == m_SavedBase) return false;
  return SetDiskPointer(target);
}

int64_t CDiskMappingPointer::AfterSeek() {
  if (m_pBuffer != nullptr && windowBase_ != m_SavedBase) ReloadWindow(m_SavedBase, kKextReloadLog);
  m_Base = m_SavedBase;
  m_Pos = m_SavedPos;
  m_Mark = m_SavedMark;
  return m_Base;
}

int64_t CDiskMappingPointer::GetCurrentPosFromMen() const {
  const int64_t ahead = m_ReadBlockBytes / 2 + m_Mark - m_Pos;
  return ahead > 0 ? ahead : 0;
}

int64_t CDiskMappingPointer::GetoCurrentPosFromMen() const {
  const int64_t ahead = m_ReadBlockBytes / 2 + m_SavedMark - m_SavedPos;
  return ahead > 0 ? ahead : 0;
}

void CDiskMappingPointer::SwapBuf() {
  if (storage_ == nullptr) return;
  // Whatever is read ahead ends before its half is handed out or written again.
  const bool collected = CollectReadAhead();
  m_pBuffer = storage_.get() + (m_NextHalf ? m_ReadBlockBytes : 0);
  if (m_Base > INT64_MAX - m_ReadBlockBytes) {
    std::memset(m_pBuffer, 0, static_cast<size_t>(m_ReadBlockBytes));
    m_ReadFailed = true;
  } else {
    m_Base += m_ReadBlockBytes;
    if (collected && ahead_.base == m_Base && ahead_.half == m_pBuffer) {
      windowBase_ = m_Base;
      ApplyOutcome(ahead_.outcome);
      NoteWindowRead(m_Base, kKextSwapLog);
    } else {
      ReloadWindow(m_Base, kKextSwapLog);
    }
  }
  m_NextHalf = !m_NextHalf;
}

uint8_t* CDiskMappingPointer::HalfToReadAhead(int64_t& next) const {
  if (m_bKext || m_fd < 0 || storage_ == nullptr || m_Base > INT64_MAX - m_ReadBlockBytes) return nullptr;
  next = m_Base + m_ReadBlockBytes;
  if (m_DiskSize > 0 && next >= m_DiskSize) return nullptr;
  uint8_t* const half = storage_.get() + (m_NextHalf ? m_ReadBlockBytes : 0);
  // The window in use is never written behind the caller's back.
  if (half == m_pBuffer) return nullptr;
  // Already being read.
  if (ahead_.pending && ahead_.base == next && ahead_.half == half) return nullptr;
  return half;
}

void CDiskMappingPointer::ReadAhead() { StartReadAhead(static_cast<size_t>(m_ReadBlockBytes), 1, nullptr); }

void CDiskMappingPointer::ReadAheadInParts(size_t partBytes, unsigned threads, PartArrived arrived) {
  const auto window = static_cast<size_t>(m_ReadBlockBytes);
  if (threads == 0 || partBytes == 0 || partBytes % m_BlockSize != 0 || partBytes >= window || !arrived)
    return ReadAhead();
  StartReadAhead(partBytes, threads, std::move(arrived));
}

void CDiskMappingPointer::StartReadAhead(size_t partBytes, unsigned threads, PartArrived arrived) {
  int64_t next = 0;
  uint8_t* const half = HalfToReadAhead(next);
  if (half == nullptr) return;
  CollectReadAhead();
  if (!partPool_ || partThreads_ != threads) {
    partPool_ = std::make_unique<PartReadPool>(threads);
    partThreads_ = threads;
  }
  const auto window = static_cast<size_t>(m_ReadBlockBytes);
  const size_t count = (window + partBytes - 1) / partBytes;
  ahead_ = AheadWindow{true, next, half, {}, std::vector<ReadOutcome>(count)};
  // Each part works on copies and writes only its own bytes of the other half and its own
  // outcome, which nothing looks at before CollectReadAhead has waited for it.
  const int fd = m_fd;
  const int64_t diskSize = m_DiskSize;
  ReadOutcome* const outcomes = ahead_.parts.data();
  const bool started = partPool_->Start(count, [=, arrived = std::move(arrived)](size_t part) {
    const size_t from = part * partBytes;
    const size_t len = std::min(partBytes, window - from);
    outcomes[part] = ReadDevice(fd, nullptr, diskSize, next + static_cast<int64_t>(from), half + from, len);
    if (arrived) arrived(half, from, len);
  });
  if (!started) ahead_.pending = false;  // no thread: SwapBuf reads the window itself
}

bool CDiskMappingPointer::CollectReadAhead() {
  if (!ahead_.pending) return false;
  partPool_->Wait();
  // The window as one read: every part's reads, and the first failure with its reason.
  ReadOutcome merged;
  for (const ReadOutcome& part : ahead_.parts) {
    merged.reads += part.reads;
    if (part.failed && !merged.failed) {
      merged.failed = true;
      merged.error = part.error;
    }
  }
  ahead_.outcome = merged;
  ahead_.pending = false;
  m_ReadCount += ahead_.outcome.reads;
  ahead_.outcome.reads = 0;  // counted here, whether SwapBuf takes the window or not
  return true;
}

void CDiskMappingPointer::SaveOrigin() {
  m_SavedBase = m_Base;
  m_SavedPos = m_Pos;
  m_SavedMark = m_Mark;
}

bool CDiskMappingPointer::CopyBytes(int64_t absOffset, uint8_t* dst, size_t len) {
  if (len == 0) return true;
  if (dst == nullptr) return false;
  if (const uint8_t* held = WindowBytes(absOffset, len)) {
    std::memcpy(dst, held, len);
    return true;
  }
  if (m_ErrorCode != 0 || (m_fd < 0 && !m_bKext)) {
    std::memset(dst, 0, len);
    return false;
  }
  ReadRange(absOffset, dst, len);
  return !lastReadFailed_;
}
