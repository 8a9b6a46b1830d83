#pragma once
// Which kind of preview or thumbnail a found file gets, by its extension (leading dot, lower
// case). The lists are fixed; every instance holds the same ones.

#include <string>
#include <vector>

class NSFilePreviewFormat {
 public:
  NSFilePreviewFormat();
  static const NSFilePreviewFormat& shareInstance();

  // Exact comparison, case included: callers pass lower-case extensions.
  bool isPreviewImage(const std::string& ext) const;
  bool isPreviewText(const std::string& ext) const;
  bool isPreviewPackge(const std::string& ext) const;
  bool isPreviewVideo(const std::string& ext) const;
  bool isPreviewAudio(const std::string& ext) const;
  // Image, text or package extension, or ".mp3".
  bool isThumbnailPreview(const std::string& ext) const;

  const std::vector<std::string> PreviewFile_Image;
  const std::vector<std::string> PreviewFile_Text;
  const std::vector<std::string> PreviewFile_Packge;
  const std::vector<std::string> PreviewFile_Video;
  const std::vector<std::string> PreviewFile_Audio;
};
