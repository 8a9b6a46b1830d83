#pragma once
// Asks the scan service for the thumbnail of one found file. The thumbnail grid's tiles share one
// client (one connection), so a large grid stays within the service's connection cap.

#include "FileRequestClient.h"

class NSFileThumbnailsManager : public FileRequestClient {
 public:
  // A new client with its connection open.
  static std::shared_ptr<NSFileThumbnailsManager> Create();

  // The picture is the service's data as received (the tile decodes it at its own size); a text
  // stands for files that have one instead. `unanswered` and `serviceEnded` as in RequestImage.
  void ThumbnailPreview(const NSFileDataPtr& file, const FileRequestVolume& volume, FileImageHandler handler,
                        FileUnansweredHandler unanswered = nullptr, FileUnansweredHandler serviceEnded = nullptr) {
    RequestImage(ImageKind::thumbnail, file, volume, std::move(handler), std::move(unanswered),
                 std::move(serviceEnded));
  }

  NSFileThumbnailsManager();
};
