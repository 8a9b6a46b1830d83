#pragma once

// The results page until the results browser is plugged in: it shows, as text, what the main
// window asked it to scan (disk, mode, groups and range) and reports the scan's start.

#include <QLabel>
#include <QWidget>

#include "ScanFileViewInterface.h"

class NSScanFileViewPlaceholder : public QWidget, public NSScanFileViewInterface {
  Q_OBJECT
 public:
  explicit NSScanFileViewPlaceholder(QWidget* parent);

  QWidget* view() override { return this; }
  void DeleteScanFile(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType) override;
  void FormattedScanDisk(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType) override;
  void DeepScanDisk(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType, uint64_t startPoint,
                    uint64_t endPoint) override;
  void InputScanFile(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType, uint64_t scanPoint,
                     uint64_t startPoint, uint64_t endPoint, NSFileList allFileList, NSResultTrees::TypeRoots typeList,
                     NSResultTrees::PathRoots pathList, NSResultTrees::TimeRoots timeList, int64_t scanMode) override;
  bool isBackHome() const override { return true; }
  void ClearData() override;
  void SaveScanData(std::function<void()>) override {}
  void RecoveryFile() override {}
  void StopScanBtEvent() override {}
  void UpdateLanguage() override {}

  // What the last call asked for, as shown.
  QString shownText() const { return Text->text(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Show(const QString& mode, const NSDiskModelPtr& disk, const NSFileTypeKeyList& groups, const QString& range);

  QLabel* Text = nullptr;
};
