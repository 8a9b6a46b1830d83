/*
 * Builds the file-type page and keeps its tiles and the shared list of chosen keys in step. A
 * click on a tile reaches a handler that edits the list in place: the All tile goes through
 * AllSelected, a group tile through GroupSelected, which then works out the All tile again. The
 * list object is never replaced, since other holders of the same pointer must see each change.
 * Layout centres the header and the tile panel and runs again on a resize or a language change.
 */
#include "NSSelectScanFileTypeView.h"

#include <QPointer>
#include <algorithm>

#include "LocalizedText.h"
#include "SetupLook.h"

namespace {

struct TileSpec {
  const char* image;
  const char* titleKey;
  const char* subTitleKey;
  // Tells the handlers apart too: a null key makes the tile act on all groups, any other key on
  // its own group.
  const char* groupKey;  // null for All
  int column;            // 0 left, 1 right, -1 across
  int row;
};

// In the order the tiles are built.
constexpr TileSpec kTiles[7] = {
    {"AllFileType", TrKey("AllTypeText"), TrKey("AllTypeTitleText"), nullptr, -1, 0},
    {"ImageFileType", TrKey("ImageTypeText"), TrKey("ImageTypeTitleText"), "IMAGE", 0, 1},
    {"AudioFileType", TrKey("AudioTypeText"), TrKey("AudioTypeTitleText"), "AUDIO", 1, 1},
    {"DocumentFileType", TrKey("DocumentTypeText"), TrKey("DocumentTypeTitleText"), "DOCUMENT", 0, 2},
    {"VideoFileType", TrKey("VideoTypeText"), TrKey("VideoTypeTitleText"), "VIDEO", 1, 2},
    {"PackageFileType", TrKey("PackageTypeText"), TrKey("PackageTypeTitleText"), "PACKAGE", 0, 3},
    {"OtheFileType", TrKey("OtheTypeText"), TrKey("OtheTypeTitleText"), "OTHER", 1, 3},
};

}  // namespace

// The order in which AllSelect and AllSelected fill the list. GroupTiles repeats it by hand, so a
// change to the groups has to be made in both places.
const std::array<const char*, 6>& CanonicalTypeGroupKeys() {
  static const std::array<const char*, 6> keys{"IMAGE", "DOCUMENT", "PACKAGE", "AUDIO", "VIDEO", "OTHER"};
  return keys;
}

NSSelectScanFileTypeView::NSSelectScanFileTypeView(const QRect& frame, QWidget* parent) : QWidget(parent) {
  KeepLeftToRight(this);
  setGeometry(frame);
  StepsView = new NSStepsHeader({{"selectDisk_2", "selectScanMode_2", "selectFileType_2"},
                                 {TrKey("SelectDiskTitle"), TrKey("ScanModeTitle"), TrKey("SelectFileTypeTitle")},
                                 {"1e92ff", "1e92ff", "1e92ff"},
                                 2},
                                this);
  ContentView = new NSViewColor(this);
  ContentView->Flipped = true;
  ContentView->resize(kPanelWidth, kPanelHeight);
  const int half = kPanelWidth / 2;
  // Must follow the order of kTiles, since one index picks both the spec and the member; the array
  // in UpdateLanguage depends on the same order.
  NSFileTypeItemView** tileSlots[7] = {&AllTypeItemView,   &ImageTypeItemView, &AudioTypeItemView, &DocumentTypeItemView,
                                   &VideoTypeItemView, &PackageTypeItemView, &OtheTypeItemView};
  QPointer<NSSelectScanFileTypeView> page(this);
  for (int i = 0; i < 7; ++i) {
    const TileSpec& spec = kTiles[i];
    // The panel is 930 wide, so half is 465: the DOCUMENT tile (column 0, row 2) gets x 0, y 200,
    // width 465, and the All tile spans the full 930. Rows are 100 apart and tiles 70 high, which
    // leaves gaps of 30.
    const QRect frame(spec.column == 1 ? half : 0, spec.row * 100, spec.column < 0 ? kPanelWidth : half, 70);
    auto* tile = NSFileTypeItemView::Create(frame, QString::fromLatin1(spec.image), Tr(spec.titleKey),
                                            Tr(spec.subTitleKey), ContentView);
    *tileSlots[i] = tile;
    const char* key = spec.groupKey;
    // The guarded pointer turns a call that comes after the page is destroyed into a no-op.
    // Holding the bare key pointer is fine because the keys are string literals.
    tile->handlerSelect = [page, key](bool select) {
      if (page.isNull()) return;
      if (key == nullptr) {
        page->AllSelected(select);
      } else {
        page->GroupSelected(key, select);
      }
    };
  }
  // Needs all seven tiles, so it can only run after the loop.
  AllSelect();
  Layout();
}

std::array<NSSelectScanFileTypeView::GroupTile, 6> NSSelectScanFileTypeView::GroupTiles() const {
  return {{{"IMAGE", ImageTypeItemView},
           {"DOCUMENT", DocumentTypeItemView},
           {"PACKAGE", PackageTypeItemView},
           {"AUDIO", AudioTypeItemView},
           {"VIDEO", VideoTypeItemView},
           {"OTHER", OtheTypeItemView}}};
}

void NSSelectScanFileTypeView::AllSelect() {
  m_FileTypeArray->clear();
  for (const char* key : CanonicalTypeGroupKeys()) m_FileTypeArray->emplace_back(key);
  AllTypeItemView->SetSelectStatus(true);
  for (const GroupTile& group : GroupTiles()) group.tile->SetSelectStatus(true);
}

// Removing the key first keeps it from appearing twice. A key chosen again goes to the end:
// dropping DOCUMENT from the full list and choosing it again leaves it after OTHER, so the list
// follows the canonical order only until such a click.
void NSSelectScanFileTypeView::GroupSelected(const char* key, bool select) {
  auto& keys = *m_FileTypeArray;
  keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
  if (select) keys.emplace_back(key);
  CheckAllTypeSelect();
}

// Leaves the All tile itself alone, unlike AllSelect. Deselecting empties the list, so no group is
// chosen.
void NSSelectScanFileTypeView::AllSelected(bool select) {
  m_FileTypeArray->clear();
  for (const GroupTile& group : GroupTiles()) group.tile->SetSelectStatus(select);
  if (select) {
    for (const char* key : CanonicalTypeGroupKeys()) m_FileTypeArray->emplace_back(key);
  }
}

// Reads the tiles and not the key list, so a group tile must already hold its new state when this
// runs.
void NSSelectScanFileTypeView::CheckAllTypeSelect() {
  const auto groups = GroupTiles();
  const bool all = std::all_of(groups.begin(), groups.end(), [](const GroupTile& group) { return group.tile->isSelect(); });
  AllTypeItemView->SetSelectStatus(all);
}

// The choice is stored because Layout passes it to the header again on each resize; otherwise the
// header would fall back to its earlier number of steps.
void NSSelectScanFileTypeView::ShowScanModelSteps(bool threeSteps) {
  m_ThreeSteps = threeSteps;
  StepsView->Layout(threeSteps, IsRightToLeft());
}

void NSSelectScanFileTypeView::UpdateLanguage() {
  StepsView->UpdateLanguage();
  NSFileTypeItemView* tiles[7] = {AllTypeItemView,   ImageTypeItemView,   AudioTypeItemView, DocumentTypeItemView,
                                  VideoTypeItemView, PackageTypeItemView, OtheTypeItemView};
  for (int i = 0; i < 7; ++i) {
    tiles[i]->SetTitle(Tr(kTiles[i].titleKey));
    tiles[i]->SetSubTitle(Tr(kTiles[i].subTitleKey));
  }
  // The new language may be written in the other direction, so positions are worked out again as
  // well.
  Layout();
}

void NSSelectScanFileTypeView::resizeEvent(QResizeEvent*) { Layout(); }

void NSSelectScanFileTypeView::Layout() {
  const int w = width();
  StepsView->move((w - NSStepsHeader::kWidth) / 2, 20);
  // With a page 1000 wide the header starts at x 20 and the panel at x 35; the panel's top is 20 +
  // 50 + 50 = 120.
  ContentView->move((w - kPanelWidth) / 2, 20 + NSStepsHeader::kHeight + 50);
  StepsView->Layout(m_ThreeSteps, IsRightToLeft());
  for (QObject* child : ContentView->children()) {
    if (auto* tile = qobject_cast<NSFileTypeItemView*>(child)) tile->Layout();
  }
}
