#pragma once
// Asks the scan service for the thumbnail of one found file. Each thumbnail cell keeps a client
// of its own (its own connection, so cells are served side by side) for its whole life.

#include "FileRequestClient.h"

class NSFileThumbnailsManager : public FileRequestClient {
 public:
  // A new client with its connection open.
  static std::shared_ptr<NSFileThumbnailsManager> Create();

  // The picture is the service's data re-encoded as JPEG, or the data as received when they
  // cannot be re-encoded; a text stands for files that have one instead.
  void ThumbnailPreview(const NSFileDataPtr& file, const FileRequestVolume& volume, FileImageHandler handler) {
    RequestImage(ImageKind::thumbnail, file, volume, std::move(handler));
  }

  NSFileThumbnailsManager();
};
