/*
 * Finds a handler by class name, runs its GetPreviewData on bytes held in memory and copies out
 * what it leaves. The three entry points differ in what they expect back: raw bytes, text in a
 * buffer of the handler's own, or text in a buffer lent to it. A call makes its own handler, and
 * HandedOut frees the buffer on every way out, so results are copies that outlive both.
 */
#include "HandlerPreview.h"

#include <cstring>
#include <memory>

#include "FileSupportTable.h"
#include "PreviewText.h"

namespace {

// The name must match exactly. An entry without a create function is passed over and the search
// goes on.
std::unique_ptr<CFileSupport> MakeHandler(const char* className) {
  for (const FileSupportEntry& entry : FileSupportTable()) {
    if (std::strcmp(entry.className, className) == 0 && entry.create != nullptr) {
      return entry.create(FileSupportContext{});
    }
  }
  return nullptr;
}

// The buffer a handler hands out, freed as an array whatever happens.
struct HandedOut {
  unsigned char* buffer = nullptr;
  unsigned int length = 0;
  // A handler that never sets the buffer leaves it null, and deleting null does nothing.
  ~HandedOut() { delete[] buffer; }
};

bool CallPreview(CFileSupport& handler, const std::vector<uint8_t>& data, HandedOut& out) {
  return handler.GetPreviewData(const_cast<uint8_t*>(data.data()), static_cast<long long>(data.size()), &out.buffer,
                                &out.length);
}

}  // namespace

std::optional<std::vector<uint8_t>> HandlerPreviewBytes(const char* className, const std::vector<uint8_t>& data) {
  std::unique_ptr<CFileSupport> handler = MakeHandler(className);
  if (!handler) return std::nullopt;
  HandedOut out;
  if (!CallPreview(*handler, data, out) || out.buffer == nullptr || out.length == 0) return std::nullopt;
  return std::vector<uint8_t>(out.buffer, out.buffer + out.length);
}

std::optional<std::string> HandlerPreviewText(const char* className, const std::vector<uint8_t>& data,
                                              const std::string& suffix) {
  if (data.empty()) return std::nullopt;
  std::unique_ptr<CFileSupport> handler = MakeHandler(className);
  if (!handler) return std::nullopt;
  std::strncpy(handler->szSuffix, suffix.c_str(), sizeof handler->szSuffix - 1);
  HandedOut out;
  // Unlike in HandlerPreviewBytes, a length of 0 is no failure here: the text is then measured by
  // its NUL alone.
  if (!CallPreview(*handler, data, out) || out.buffer == nullptr) return std::nullopt;
  // The text ends at its NUL; a handler that names its buffer's length bounds the search too.
  const char* text = reinterpret_cast<const char*>(out.buffer);
  const size_t length = out.length != 0 ? strnlen(text, out.length) : std::strlen(text);
  return PreviewTextFromBytes(out.buffer, length);
}

std::optional<std::string> HandlerPreviewIntoBuffer(const char* className, const std::vector<uint8_t>& data,
                                                    const char* kind, size_t capacity) {
  std::unique_ptr<CFileSupport> handler = MakeHandler(className);
  // The kind needs room for a NUL after it: "rtf" takes 3 bytes, so a capacity of 3 is refused and
  // 4 passes.
  if (!handler || capacity <= std::strlen(kind)) return std::nullopt;
  HandedOut out;
  out.buffer = new unsigned char[capacity]();
  std::memcpy(out.buffer, kind, std::strlen(kind));
  out.length = static_cast<unsigned int>(capacity);
  unsigned char* given = out.buffer;
  const bool answered = CallPreview(*handler, data, out);
  // A handler may write into the given buffer or hand out one of its own.
  if (out.buffer != given) delete[] given;
  if (!answered || out.buffer == nullptr) return std::nullopt;
  // In the given buffer the search is bounded by its capacity, whatever length the handler
  // reports; in the handler's own, by that reported length.
  const size_t length = strnlen(reinterpret_cast<const char*>(out.buffer), out.buffer == given ? capacity : out.length);
  return PreviewTextFromBytes(out.buffer, length);
}
