#pragma once
// The text helpers the result model needs of file names and times.

#include <cstdint>
#include <string>
#include <string_view>

namespace client_text {

// The name's tail from its last "." (dot included), lower-cased; the whole name lower-cased
// when it has no ".".
std::string Suffix(std::string_view name);
// The extension after the last "." lower-cased; "" when there is no dot.
std::string LowerExtension(std::string_view name);
// Category key of a file name: "图片", "文档", "压缩包", "音频", "视频", or "其他".
const char* VerifyFileType(std::string_view name);
// "F", `number` zero-padded to at least nine digits, then `tail`.
std::string CreateFileName(std::string_view tail, uint64_t number);
// "yyyy-MM-dd" of a time in milliseconds since 1970, cut to whole seconds toward zero, in the
// local time zone; "" when the time cannot be broken down.
std::string TimeYYYYMMDDTimeInterval(double milliseconds);
// Reads "yyyy-MM-dd HH:mm:ss" as local time; false when the text does not match.
bool ParseLocalDateTime(std::string_view text, int64_t& secondsSince1970);

}  // namespace client_text
