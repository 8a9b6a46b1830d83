#pragma once
// Asks the scan service for the preview (a picture or a text) or the whole contents of one found
// file, for the preview windows. One client per process; callers may ask from any thread; handlers
// run on the connection's reply thread (or at once on the caller's), and callers move to the main
// queue themselves before touching views.

#include "FileRequestClient.h"

class NSFilePreviewManager : public FileRequestClient {
 public:
  static NSFilePreviewManager& shareInstance();
  // A separate client (tests).
  static std::shared_ptr<NSFilePreviewManager> Create();

  // `unanswered` as in RequestImage.
  void Preview(const NSFileDataPtr& file, const FileRequestVolume& volume, FileImageHandler handler,
               FileUnansweredHandler unanswered = nullptr) {
    RequestImage(ImageKind::preview, file, volume, std::move(handler), std::move(unanswered));
  }
  void PreviewData(const NSFileDataPtr& file, const FileRequestVolume& volume, FileDataHandler handler,
                   FileUnansweredHandler unanswered = nullptr) {
    RequestData(file, volume, std::move(handler), std::move(unanswered));
  }

  NSFilePreviewManager();
};
