#include "NSFilePreviewFormat.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::string_view, 22> kImage = {".bmp", ".jpg",  ".jpeg", ".png", ".pdf", ".icns", ".psd", ".tga",
                                                     ".ai",  ".dwg",  ".heic", ".ico", ".gif", ".nef",  ".pic", ".tif",
                                                     ".cr2", ".tiff", ".eps",  ".ppm", ".pgm", ".webp"};
constexpr std::array<std::string_view, 32> kText = {
    ".url",  ".h",   ".cpp", ".c",    ".xib", ".m",   ".mm",    ".ini",   ".xml",   ".txt", ".htm",
    ".html", ".php", ".css", ".java", ".hpp", ".sh",  ".map",   ".swift", ".plist", ".log", ".json",
    ".js",   ".chm", ".hxx", ".csh",  ".md",  ".inl", ".patch", ".cxx",   ".py",    ".rtf"};
constexpr std::array<std::string_view, 5> kPackge = {".cab", ".rar", ".zip", ".jar", ".sketch"};
constexpr std::array<std::string_view, 7> kVideo = {".mp4", ".3gp", ".m4v", ".mov", ".mpeg", ".m2t", ".flv"};
constexpr std::array<std::string_view, 24> kAudio = {".wma", ".wav",  ".s48", ".ram", ".ra",  ".ogg",  ".mpa", ".mp3",
                                                     ".mmf", ".mid",  ".m4r", ".m4p", ".m4a", ".cda",  ".au",  ".ape",
                                                     ".amr", ".aiff", ".aif", ".afc", ".aac", ".3gpp", ".caf", ".flac"};

template <size_t N>
bool Contains(const std::array<std::string_view, N>& table, std::string_view extension) {
  return std::find(table.begin(), table.end(), extension) != table.end();
}

}  // namespace

const NSFilePreviewFormat& NSFilePreviewFormat::shareInstance() {
  static const NSFilePreviewFormat instance;
  return instance;
}

bool NSFilePreviewFormat::isPreviewImage(std::string_view extension) const { return Contains(kImage, extension); }
bool NSFilePreviewFormat::isPreviewText(std::string_view extension) const { return Contains(kText, extension); }
bool NSFilePreviewFormat::isPreviewPackge(std::string_view extension) const { return Contains(kPackge, extension); }
bool NSFilePreviewFormat::isPreviewVideo(std::string_view extension) const { return Contains(kVideo, extension); }
bool NSFilePreviewFormat::isPreviewAudio(std::string_view extension) const { return Contains(kAudio, extension); }

bool NSFilePreviewFormat::isThumbnailPreview(std::string_view extension) const {
  return isPreviewImage(extension) || isPreviewText(extension) || isPreviewPackge(extension) || extension == ".mp3";
}
