#pragma once
// Bytes of a found file turned into preview text. Valid UTF-8 is kept as it is; anything else is
// read as Latin-1 (every byte one character), so no text is ever dropped for its encoding.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

bool IsValidUtf8(const uint8_t* bytes, size_t length);
std::string PreviewTextFromBytes(const uint8_t* bytes, size_t length);

// The text of a text file: the bytes up to the first NUL; when the file starts with NUL, all of
// it. nullopt for empty data.
std::optional<std::string> TextFilePreview(const std::vector<uint8_t>& data);
