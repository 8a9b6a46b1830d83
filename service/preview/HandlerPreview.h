#pragma once
// Runs the preview entry point of a deep-scan handler, named by its class, on a file held in
// memory. A handler missing from this build answers nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The bytes the handler hands out.
std::optional<std::vector<uint8_t>> HandlerPreviewBytes(const char* className, const std::vector<uint8_t>& data);
// The NUL-terminated text the handler hands out. `suffix` goes to the handler's extension field.
std::optional<std::string> HandlerPreviewText(const char* className, const std::vector<uint8_t>& data,
                                              const std::string& suffix = std::string());
// The text the handler leaves in a buffer the caller gives it, which starts with `kind`.
std::optional<std::string> HandlerPreviewIntoBuffer(const char* className, const std::vector<uint8_t>& data,
                                                    const char* kind, size_t capacity);
