#pragma once

// The application's text helpers: hashing, extensions and type groups, display shortening,
// size and time texts and query encoding. Texts are UTF-8. No widgets here, so the headless
// scan client uses the same helpers; the measuring helpers are in TextMeasure.h.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace MyExtensions {

// 32 lower-case hexadecimal digits of the MD5 of the text's bytes ("" when hashing failed).
std::string md5(std::string_view text);
// From the last "." to the end, lower-cased; the whole text lower-cased when it has no ".".
std::string Suffix(std::string_view text);
// Shortened for a window title: head "..." tail, wide (CJK) characters counting two.
std::string ShowLeng(std::string_view text, int32_t limit);
// One of the type-group keys "图片", "文档", "压缩包", "音频", "视频", "其他".
std::string VerifyFileType(std::string_view text);
// "F" + the number padded to nine digits + the extension (with its dot).
std::string CreateFileName(std::string_view extension, uint64_t number);
// Percent-encodes the 28 reserved characters of a query value; everything else stays.
std::string urlEncodeStr(std::string_view text);

// Size texts in decimal units: "%.02fGB", "%.02fMB", "%.02fKB", "%.02fbyte".
std::string byte(uint64_t bytes);
// Size texts without decimals: "%.00f MB", "%.00f KB", "%.00f byte".
std::string MB(uint64_t bytes);

std::string TimeStamp();
std::string TimeStampSeconds();
double TimeIntervalStamp();
// "yyyy-MM-dd" / "yyyy-MM-dd HH:mm" in local time of milliseconds since 1970 (cut to seconds
// toward zero); "" when the time is not finite or cannot be broken down.
std::string TimeYYYYMMDDTimeInterval(double milliseconds);
std::string TimeYYYYMMDDhhmmTimeInterval(double milliseconds);

// The type groups in test order, each with its extensions (dot included).
struct FileTypeGroup {
  const char* key;
  std::vector<std::string> extensions;
};
const std::vector<FileTypeGroup>& FileTypeGroups();
// Index into FileTypeGroups() of the group listing `suffix` (lower case, dot included).
std::optional<size_t> FileTypeGroupIndex(std::string_view suffix);

}  // namespace MyExtensions
