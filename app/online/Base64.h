#pragma once

// Base64 of RFC 4648: the standard alphabet, "=" padding, no line breaks.

#include <cstddef>
#include <cstdint>
#include <string>

std::string Base64Encode(const uint8_t* bytes, size_t length);
