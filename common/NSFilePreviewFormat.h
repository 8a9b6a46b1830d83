#pragma once
// The extension tables that decide which preview or thumbnail a found file gets. Extensions carry
// their leading dot and are compared exactly (callers lower-case them first); no extension stands
// in two tables.

#include <string_view>

class NSFilePreviewFormat {
 public:
  static const NSFilePreviewFormat& shareInstance();

  bool isPreviewImage(std::string_view extension) const;
  bool isPreviewText(std::string_view extension) const;
  bool isPreviewPackge(std::string_view extension) const;
  bool isPreviewVideo(std::string_view extension) const;
  bool isPreviewAudio(std::string_view extension) const;
  // Image, text and archive extensions and ".mp3".
  bool isThumbnailPreview(std::string_view extension) const;
};
