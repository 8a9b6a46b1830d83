#pragma once

// What the main window uses of the results page: the view itself, the calls that start,
// continue, save, stop, recover and clear a scan, and the four handlers through which the page
// reports upward. Main thread only. Header only, so the page's library needs no link to this one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NSDiskModel.h"
#include "NSFileData.h"
#include "NSResultTrees.h"

class QWidget;

// The chosen type-group keys ("IMAGE", "DOCUMENT", "PACKAGE", "AUDIO", "VIDEO", "OTHER"): one
// list owned by the file-type page and handed on without copying.
using NSFileTypeKeyList = std::shared_ptr<std::vector<std::string>>;

class NSScanFileViewInterface {
 public:
  virtual ~NSScanFileViewInterface() = default;

  // The page's widget, a child of the main window's content card. The main window only moves,
  // resizes, shows and hides it; the page lays its contents out for its current size itself.
  virtual QWidget* view() = 0;

  // Resets the page and starts a deleted-file scan (mode 0) of the disk for the groups.
  virtual void DeleteScanFile(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType) = 0;
  // The same with a formatted scan (mode 2).
  virtual void FormattedScanDisk(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType) = 0;
  // The same with a deep scan (mode 1) of the byte range [startPoint, endPoint).
  virtual void DeepScanDisk(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType, uint64_t startPoint,
                            uint64_t endPoint) = 0;
  // Continues a saved scan from scanPoint with its loaded files and trees; the scan counts as saved.
  // `resumesDiskRecord`: the scan is the disk's own automatic record, which goes on being written;
  // any other loaded scan's record replaces that one.
  virtual void InputScanFile(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType, uint64_t scanPoint,
                             uint64_t startPoint, uint64_t endPoint, NSFileList allFileList,
                             NSResultTrees::TypeRoots typeList, NSResultTrees::PathRoots pathList,
                             NSResultTrees::TimeRoots timeList, int64_t scanMode, bool resumesDiskRecord) = 0;

  // True when the scan found no file or counts as saved.
  virtual bool isBackHome() const = 0;
  // Empties selection, trees and panes, forgets the disk, stops a running scan.
  virtual void ClearData() = 0;
  // Asks for a target file and writes the scan record; `done` runs on the main queue after the
  // write has ended and its message was acknowledged; never on cancel.
  virtual void SaveScanData(std::function<void()> done) = 0;
  virtual void RecoveryFile() = 0;
  // True while a scan runs unpaused and has not ended.
  virtual bool isScanning() const = 0;
  // True while a recovery of the selected files runs and has neither ended nor been stopped.
  virtual bool isRecovering() const = 0;
  // Ends a recovery under way or stopping because the application quits (the user has been told
  // what that does); `ended` runs on the main thread once the file in progress is settled and the
  // run's empty folders are gone, at once when no recovery is going.
  virtual void StopRecoveryForQuit(std::function<void()> ended) = 0;
  // Asks whether to stop the running scan; `stopped` runs on the main queue after the user said so.
  virtual void StopScanBtEvent(std::function<void()> stopped = {}) = 0;
  virtual void UpdateLanguage() = 0;

  // Set by the main window; the page calls each on the main thread when it is set.
  std::function<void()> handlerScanEnd;
  std::function<void(uint64_t fileCount)> handlerScanFileNum;
  std::function<void(uint64_t fileCount, uint64_t byteTotal)> handlerSelectFileNum;
  std::function<void()> handlerChangesScanType;
};

// Makes the results page inside `parent` (defined in ScanFileViewFactory.cpp).
std::unique_ptr<NSScanFileViewInterface> MakeScanFileView(QWidget* parent);
