#include "FatDevice.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "RawDevice.h"

CFatDevice::~CFatDevice() { Close(); }

bool CFatDevice::Open(const std::string& bsdName) {
  if (m_Fd >= 0) return false;
  m_Fd = OpenDeviceByName(bsdName);
  if (m_Fd < 0) return false;
  const std::optional<DeviceGeometry> geometry = QueryDeviceGeometry(m_Fd);
  m_Size = geometry && geometry->size > 0 ? static_cast<uint64_t>(geometry->size) : 0;
  return true;
}

void CFatDevice::Close() {
  if (m_Fd >= 0) ::close(m_Fd);
  m_Fd = -1;
  m_Size = 0;
  m_HoleStart = m_HoleEnd = 0;
}

size_t CFatDevice::ReadUpTo(uint64_t offset, void* buffer, size_t len) const {
  if (m_Fd < 0 || buffer == nullptr || offset > static_cast<uint64_t>(INT64_MAX)) return 0;
  const int64_t got = ReadFullAt(m_Fd, static_cast<uint8_t*>(buffer), len, static_cast<int64_t>(offset));
  return got < 0 ? 0 : static_cast<size_t>(got);
}

bool CFatDevice::HoleAt(uint64_t offset, size_t len) const {
  if (m_Fd < 0 || len < kHoleTestBytes || offset > m_Size || len > m_Size - offset) return false;
  if (offset >= m_HoleStart && offset + len <= m_HoleEnd) return true;
  // The next byte of data at or after `offset`; none (ENXIO) means the rest is a hole. A device
  // that keeps no holes answers `offset` itself.
  const off_t data = ::lseek(m_Fd, static_cast<off_t>(offset), SEEK_DATA);
  if (data < 0) {
    if (errno != ENXIO) return false;
    m_HoleStart = offset;  // no data from here to the end
    m_HoleEnd = m_Size;
    return true;
  }
  if (static_cast<uint64_t>(data) < offset + len) return false;
  m_HoleStart = offset;
  m_HoleEnd = static_cast<uint64_t>(data);
  return true;
}

bool CFatDevice::ReadAt(uint64_t offset, void* buffer, size_t len, bool* zeros) const {
  const bool holdsZeros = zeros != nullptr && *zeros;
  if (zeros != nullptr) *zeros = false;
  if (len != 0 && buffer != nullptr && HoleAt(offset, len)) {
    // What a read would give, without the system filling and copying pages of zeros.
    if (!holdsZeros) std::memset(buffer, 0, len);
    if (zeros != nullptr) *zeros = true;
    return true;
  }
  return len != 0 && ReadUpTo(offset, buffer, len) == len;
}
