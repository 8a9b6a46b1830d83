/*
 * Stands in for the results page with a single label that describes the requested scan; no scan is
 * started here. The calls that would begin one hand their arguments to Show, which writes the text
 * and reports zero counts upward.
 */
#include "ScanFileViewPlaceholder.h"

#include "NSStringMyExtensions.h"

NSScanFileViewPlaceholder::NSScanFileViewPlaceholder(QWidget* parent) : QWidget(parent) {
  Text = new QLabel(this);
  Text->setAlignment(Qt::AlignCenter);
  Text->setWordWrap(true);
  Text->setStyleSheet(QStringLiteral("color: #4a5560; font-size: 15px"));
}

void NSScanFileViewPlaceholder::resizeEvent(QResizeEvent*) { Text->setGeometry(rect().adjusted(20, 20, -20, -20)); }

// Only fills the label; it doesn't make the widget visible. A missing disk or group list gives an
// empty field. A range brings its own leading line break, so without one the text ends after the
// groups.
void NSScanFileViewPlaceholder::Show(const QString& mode, const NSDiskModelPtr& disk, const NSFileTypeKeyList& groups,
                                     const QString& range) {
  QStringList keys;
  if (groups) {
    for (const std::string& key : *groups) keys << QString::fromStdString(key);
  }
  const QString name = disk ? QStringLiteral("%1 (%2)").arg(disk->Name(), disk->DAMediaBSDName()) : QString();
  // All four values go into one arg call, so a percent sign followed by a digit in a disk name is
  // not taken for a placeholder.
  Text->setText(QStringLiteral("Disk: %1\nMode: %2\nGroups: %3%4").arg(name, mode, keys.join(QStringLiteral(", ")), range));
  // Resets whatever counts the owner showed before. Either handler may be unset.
  if (handlerScanFileNum) handlerScanFileNum(0);
  if (handlerSelectFileNum) handlerSelectFileNum(0, 0);
}

void NSScanFileViewPlaceholder::DeleteScanFile(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType) {
  Show(QStringLiteral("deleted files (0)"), disk, scanFileType, QString());
}

void NSScanFileViewPlaceholder::FormattedScanDisk(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType) {
  Show(QStringLiteral("formatted (2)"), disk, scanFileType, QString());
}

// For 0 and 1000 the added line reads "Range: 0 - 1000 bytes".
void NSScanFileViewPlaceholder::DeepScanDisk(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType,
                                             uint64_t startPoint, uint64_t endPoint) {
  Show(QStringLiteral("deep (1)"), disk, scanFileType,
       QStringLiteral("\nRange: %1 - %2 bytes").arg(startPoint).arg(endPoint));
}

void NSScanFileViewPlaceholder::InputScanFile(const NSDiskModelPtr& disk, const NSFileTypeKeyList& scanFileType,
                                              uint64_t scanPoint, uint64_t startPoint, uint64_t endPoint, NSFileList,
                                              NSResultTrees::TypeRoots, NSResultTrees::PathRoots,
                                              NSResultTrees::TimeRoots, int64_t scanMode) {
  Show(QStringLiteral("continued (%1)").arg(scanMode), disk, scanFileType,
       QStringLiteral("\nRange: %1 - %2 bytes from %3").arg(startPoint).arg(endPoint).arg(scanPoint));
}

// Clears the text only; the count handlers are not called.
void NSScanFileViewPlaceholder::ClearData() { Text->clear(); }
