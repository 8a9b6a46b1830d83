#pragma once
// Opens the preview window a found file's kind calls for; at most one preview is open at a time.

#include "NSDiskModel.h"
#include "NSFileData.h"
#include "NSPreViewObject.h"
#include "PreviewDispatch.h"
#include "PreviewSource.h"

#include <QPointer>

#include <functional>
#include <map>

using PreviewWindowMaker = std::function<NSPreViewObject*()>;
using PreviewWindowMakers = std::map<PreviewWindowKind, PreviewWindowMaker>;

// The window of each kind. A kind without an entry opens the general viewer (the Other entry).
PreviewWindowMakers DefaultPreviewWindowMakers();

class NSPreviewWindows {
 public:
  NSPreviewWindows();
  ~NSPreviewWindows();
  NSPreviewWindows(const NSPreviewWindows&) = delete;
  NSPreviewWindows& operator=(const NSPreviewWindows&) = delete;

  // Closes the open preview, then opens the file's own.
  void PreviewEvent(NSFileDataPtr file, NSDiskModelPtr disk);
  // Closes the open preview; its window lets go of what it holds first.
  void ClosePreView();
  void UpdateLanguage();
  NSPreViewObject* OpenPreview() const { return m_Open.data(); }

  // Where a preview's data come from; the scan service by default.
  std::function<PreviewSource(const NSFileDataPtr& file, const NSDiskModelPtr& disk)> handlerSource;
  PreviewWindowMakers makers;

 private:
  QPointer<NSPreViewObject> m_Open;
};
