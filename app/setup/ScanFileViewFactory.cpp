#include "NSScanFileView.h"
#include "ScanFileViewInterface.h"

// The one place that names the results page's class.
std::unique_ptr<NSScanFileViewInterface> MakeScanFileView(QWidget* parent) {
  return std::make_unique<NSScanFileView>(parent);
}
