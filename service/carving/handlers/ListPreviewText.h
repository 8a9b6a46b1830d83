#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The NUL-terminated text of a list preview, in a buffer of fixed capacity that is handed to the
// caller (who frees it as an array).
class ListPreviewText {
 public:
  explicit ListPreviewText(size_t capacity);

  size_t Length() const { return m_Length; }
  size_t Capacity() const { return m_Capacity; }
  // Appends name and line end when the text, its terminating NUL included, still fits.
  bool Append(const uint8_t* name, size_t length, const char* lineEnd);
  unsigned char* Release() { return m_Buffer.release(); }

 private:
  std::unique_ptr<unsigned char[]> m_Buffer;
  size_t m_Capacity;
  size_t m_Length = 0;
};
