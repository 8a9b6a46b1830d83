#pragma once

#include "FormatModule.h"

#include <cstddef>
#include <vector>

// Parses the text of "filesig.conf": the signatures of the lines before the first error, in file order.
std::vector<custom_signature> ParseCustomSignatures(const char* text, size_t length);
