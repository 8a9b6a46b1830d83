/*
 * Sorts file extensions into preview kinds by looking them up in fixed lists, one each for images,
 * texts, packages, videos and audio. The lists are filled in the constructor, and callers share
 * one read-only instance. The thumbnail test has no list of its own and is built from the other
 * tests.
 */
#include "NSFilePreviewFormat.h"

#include <algorithm>

#include "ProcessWide.h"

namespace {
bool Holds(const std::vector<std::string>& list, const std::string& ext) {
  // The match is exact, so the extension must be in lower case with its dot: ".jpg" is found,
  // "jpg" and ".JPG" are not. An extension stored without the dot, as in NSDeepScanFileModel,
  // needs one put in front.
  return std::find(list.begin(), list.end(), ext) != list.end();
}
}  // namespace

NSFilePreviewFormat::NSFilePreviewFormat()
    : PreviewFile_Image{".bmp", ".jpg", ".jpeg", ".png", ".pdf", ".icns", ".psd",  ".tga", ".ai",  ".dwg", ".heic",
                        ".ico", ".gif", ".nef",  ".pic", ".tif", ".cr2",  ".tiff", ".eps", ".ppm", ".pgm", ".webp"},
      PreviewFile_Text{".url",  ".h",   ".cpp", ".c",    ".xib", ".m",   ".mm",    ".ini",   ".xml",   ".txt", ".htm",
                       ".html", ".php", ".css", ".java", ".hpp", ".sh",  ".map",   ".swift", ".plist", ".log", ".json",
                       ".js",   ".chm", ".hxx", ".csh",  ".md",  ".inl", ".patch", ".cxx",   ".py",    ".rtf"},
      PreviewFile_Packge{".cab", ".rar", ".zip", ".jar", ".sketch"},
      PreviewFile_Video{".mp4", ".3gp", ".m4v", ".mov", ".mpeg", ".m2t", ".flv"},
      PreviewFile_Audio{".wma", ".wav",  ".s48", ".ram", ".ra",  ".ogg",  ".mpa", ".mp3",
                        ".mmf", ".mid",  ".m4r", ".m4p", ".m4a", ".cda",  ".au",  ".ape",
                        ".amr", ".aiff", ".aif", ".afc", ".aac", ".3gpp", ".caf", ".flac"} {}

const NSFilePreviewFormat& NSFilePreviewFormat::shareInstance() {
  static ProcessWide<NSFilePreviewFormat> instance;
  return instance.Get([] { return std::make_unique<NSFilePreviewFormat>(); });
}

bool NSFilePreviewFormat::isPreviewImage(const std::string& ext) const { return Holds(PreviewFile_Image, ext); }
bool NSFilePreviewFormat::isPreviewText(const std::string& ext) const { return Holds(PreviewFile_Text, ext); }
bool NSFilePreviewFormat::isPreviewPackge(const std::string& ext) const { return Holds(PreviewFile_Packge, ext); }
bool NSFilePreviewFormat::isPreviewVideo(const std::string& ext) const { return Holds(PreviewFile_Video, ext); }
bool NSFilePreviewFormat::isPreviewAudio(const std::string& ext) const { return Holds(PreviewFile_Audio, ext); }

bool NSFilePreviewFormat::isThumbnailPreview(const std::string& ext) const {
  // Of the audio and video extensions just ".mp3" passes: ".wav" and ".mp4" give false here
  // although their own kind tests accept them.
  return isPreviewImage(ext) || isPreviewText(ext) || isPreviewPackge(ext) || ext == ".mp3";
}
