#pragma once
// Opens the preview window a found file's kind calls for; at most one preview is open at a time.

#include "NSDiskModel.h"
#include "NSFileData.h"
#include "NSPreViewObject.h"
#include "PreviewSource.h"

#include <QPointer>

#include <functional>

class NSPreviewWindows {
 public:
  NSPreviewWindows();
  ~NSPreviewWindows();
  NSPreviewWindows(const NSPreviewWindows&) = delete;
  NSPreviewWindows& operator=(const NSPreviewWindows&) = delete;

  // Closes the open preview, then opens the file's own.
  void PreviewEvent(NSFileDataPtr file, NSDiskModelPtr disk);
  void ClosePreView();
  NSPreViewObject* OpenPreview() const { return m_Open.data(); }

  // Where a preview's data come from; the scan service by default.
  std::function<PreviewSource(const NSFileDataPtr& file, const NSDiskModelPtr& disk)> handlerSource;

 private:
  QPointer<NSPreViewObject> m_Open;
};
