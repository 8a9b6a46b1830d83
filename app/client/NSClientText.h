#pragma once
// The text helpers of the result model that the shell's string helpers do not offer.

#include <cstdint>
#include <string>
#include <string_view>

namespace client_text {

// The extension after the last "." lower-cased; "" when there is no dot.
std::string LowerExtension(std::string_view name);
// Reads "yyyy-MM-dd HH:mm:ss" as local time (the seconds mktime gives); false when the text does not
// match or names a time the zone skips a whole day over.
bool ParseLocalDateTime(std::string_view text, int64_t& secondsSince1970);

}  // namespace client_text
