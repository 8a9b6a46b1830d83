/*
 * Collects lines in a zeroed fixed buffer that keeps room for the closing NUL, and refuses whole
 * any line that does not fit.
 */
#include "ListPreviewText.h"

#include <cstring>

ListPreviewText::ListPreviewText(size_t capacity) : m_Buffer(new unsigned char[capacity]()), m_Capacity(capacity) {}

bool ListPreviewText::Append(const uint8_t* name, size_t length, const char* lineEnd) {
  const size_t endLength = std::strlen(lineEnd);
  // Subtracting from the capacity cannot overflow as adding could: with capacity 8, a 5-byte name
  // and a 2-byte end fit only at length 0.
  if (length >= m_Capacity || endLength >= m_Capacity - length || m_Length >= m_Capacity - length - endLength)
    return false;
  if (length) std::memcpy(m_Buffer.get() + m_Length, name, length);
  std::memcpy(m_Buffer.get() + m_Length + length, lineEnd, endLength);
  m_Length += length + endLength;
  m_Buffer[m_Length] = 0;
  return true;
}
