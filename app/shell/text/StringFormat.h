#pragma once

#include <string>

// printf-style formatting into a std::string, for log lines and texts with numbers.
std::string StringWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
