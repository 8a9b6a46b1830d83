#pragma once

// The wizard's file-type page: the steps header and seven tiles (All and the six type groups).
// The chosen group keys live in one list, made with the page and changed only in place; the
// main window hands that same list to the results page.

#include <QWidget>
#include <array>

#include "NSFileTypeItemView.h"
#include "NSStepsHeader.h"
#include "NSViewColor.h"
#include "ScanFileViewInterface.h"

class NSSelectScanFileTypeView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPanelWidth = 930;
  static constexpr int kPanelHeight = 400;

  explicit NSSelectScanFileTypeView(const QRect& frame, QWidget* parent = nullptr);

  // The chosen keys, in order.
  const NSFileTypeKeyList& FileTypeArray() const { return m_FileTypeArray; }
  // All six groups chosen, in the canonical order.
  void AllSelect();
  // Three steps in the header, or two for a disk that skipped the scan-mode page.
  void ShowScanModelSteps(bool threeSteps);
  void CheckAllTypeSelect();
  void UpdateLanguage();
  void Layout();

  NSStepsHeader* StepsView = nullptr;
  NSViewColor* ContentView = nullptr;
  NSFileTypeItemView* AllTypeItemView = nullptr;
  NSFileTypeItemView* ImageTypeItemView = nullptr;
  NSFileTypeItemView* AudioTypeItemView = nullptr;
  NSFileTypeItemView* DocumentTypeItemView = nullptr;
  NSFileTypeItemView* VideoTypeItemView = nullptr;
  NSFileTypeItemView* PackageTypeItemView = nullptr;
  NSFileTypeItemView* OtheTypeItemView = nullptr;

  // The group tiles with their keys, in canonical key order.
  struct GroupTile {
    const char* key;
    NSFileTypeItemView* tile;
  };
  std::array<GroupTile, 6> GroupTiles() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void GroupSelected(const char* key, bool select);
  void AllSelected(bool select);

  NSFileTypeKeyList m_FileTypeArray = std::make_shared<std::vector<std::string>>();
  bool m_ThreeSteps = true;
};

// The type-group keys in their canonical order.
const std::array<const char*, 6>& CanonicalTypeGroupKeys();
