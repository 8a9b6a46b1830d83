/*
 * Serves raw records out of one buffer. Get answers from the loaded window when it can; otherwise
 * Load replaces it with a window starting at the wanted record, so ascending requests share reads
 * and a step back before the window costs a new one. m_First and m_Count say which records the
 * buffer holds.
 */
#include "NTFSRecordWindow.h"

#include <algorithm>

#include "CNTFSVolume.h"
#include "NTFSAttr.h"

NTFSRecordWindow::NTFSRecordWindow(const CNTFSVolume& volume, Source source, size_t windowBytes)
    : m_Volume(volume),
      m_Source(source),
      m_RecordsPerWindow(std::max<size_t>(1, windowBytes / std::max<uint32_t>(1, volume.m_FileRecordSize))) {}

uint8_t* NTFSRecordWindow::Get(uint64_t index, uint64_t end) {
  if (index < m_First || index - m_First >= m_Count) {
    // The end test must come first: Load computes end - index unsigned, which would wrap.
    if (index >= end || !Load(index, end)) return nullptr;
  }
  return m_Buffer.data() + (index - m_First) * m_Volume.m_FileRecordSize;
}

bool NTFSRecordWindow::Load(uint64_t index, uint64_t end) {
  const uint64_t size = m_Volume.m_FileRecordSize;
  m_First = index;
  // Emptied before any read, so a failed load cannot leave Get serving old positions from an
  // overwritten buffer.
  m_Count = 0;
  if (size == 0 || index > UINT64_MAX / size) return false;
  uint64_t count = std::min<uint64_t>(m_RecordsPerWindow, end - index);
  if (m_Source == Source::MFTRuns) {
    const CAttrBase* mft = m_Volume.GetMFTData();
    uint64_t total = m_Volume.GetRecordsCount();
    if (!mft || index >= total) return false;
    count = std::min<uint64_t>(count, total - index);
    m_Buffer.resize(size_t(count * size));
    size_t read = 0;
    if (mft->ReadData(index * size, m_Buffer.data(), m_Buffer.size(), &read) && read == m_Buffer.size()) {
      m_Count = count;
      return true;
    }
    // A window with an unreadable part: fall back to this one record.
    m_Buffer.resize(size_t(size));
    if (!mft->ReadData(index * size, m_Buffer.data(), m_Buffer.size(), &read) || read != size) return false;
    m_Count = 1;
    return true;
  }
  uint64_t offset = 0;
  if (__builtin_add_overflow(m_Volume.m_MFTAddr, index * size, &offset)) return false;
  m_Buffer.resize(size_t(count * size));
  size_t read = 0;
  if (!m_Volume.ReadData(offset, m_Buffer.data(), m_Buffer.size(), &read)) return false;
  // A short read keeps whole records only: 2560 bytes at 1024 each give 2.
  m_Count = read / size;
  return m_Count > 0;
}
