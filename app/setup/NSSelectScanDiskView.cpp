/*
 * Shows the disks of an NSDiskManager as two collapsible groups of tiles, volumes and partitions
 * above, whole disks below, inside a scroll area. Disks come one at a time through AddLogicalDisk
 * and AddPhysicalDisk, or all together when RefreshBtEvent rebuilds the tiles from the manager's
 * lists. MakeTile only creates and records a tile; DiskItemAdapter then places everything and sets
 * the page's height, so it has to run after a change to the lists or the fold state. A click
 * passes from the tile to the page, which moves the highlight and hands the model on through the
 * scroll view's handler.
 */
#include "NSSelectScanDiskView.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>

#include "DiskItemLayout.h"
#include "LocalizedText.h"
#include "NSColorExternal.h"
#include "TextMeasure.h"
#include "SetupLook.h"
#include "ShellFont.h"
#include "NamedImage.h"
#include "ShellLog.h"

namespace {

constexpr int kHeaderHeight = 25;
constexpr int kGroupGap = 15;

QString TileColour(bool selected) { return selected ? QStringLiteral("d5eafe") : QStringLiteral("f5f7f9"); }

// A model without a file-system kind that names its whole disk: a partition for a deep scan.
bool IsBarePartition(const NSDiskModel& model) { return !model.WholeBSDName().isEmpty(); }

// A whole disk that opens, at once or through the kernel extension, is worth a deep scan even
// when none of its partitions is listed: unpartitioned media and raw images are its reason.
bool CanBeRead(const NSDiskModel& model) {
  return model.ReadState() == DiskReadStateReadable || model.ReadState() == DiskReadStateNeedsKext;
}

}  // namespace

NSSelectScanDiskView::NSSelectScanDiskView(const QRect& frame, NSDiskManager& manager, QWidget* parent)
    : QWidget(parent), m_Manager(manager) {
  KeepLeftToRight(this);
  setGeometry(frame);
  // The label and button get their real sizes in SizeHeaders, and the second header its real
  // height in DiskItemAdapter; the y of 20 given to it below is provisional.
  auto makeHeader = [this](int y, NSViewColor*& view, QLabel*& text, NSButton*& button, bool centred) {
    view = new NSViewColor(this);
    view->setGeometry(10, y, 100, kHeaderHeight);
    view->setBackgroundColor(ColorHex(QStringLiteral("f2f2f2")));
    view->setCornerRadius(15);
    text = CreateLabel(QRect(), view);
    text->setFont(SystemFontOfSize(13));
    text->setStyleSheet(QStringLiteral("color: rgb(100, 100, 100)"));
    text->setAlignment(centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter));
    button = CreateImage(QRect(), NamedImage(QStringLiteral("DownIcon")), view);
  };
  makeHeader(10, DevicePartitionView, DevicePartitionText, DevicePartitionShowBt, false);
  RefreshBt = CreateImage(QRect(0, 0, 20, 20), NamedImage(QStringLiteral("Refresh")), this);
  makeHeader(20, DeviceDiskView, DeviceDiskText, DeviceDiskShowBt, true);
  NeedsRightsText = CreateLabel(QRect(), this);
  NeedsRightsText->setFont(SystemFontOfSize(13));
  NeedsRightsText->setStyleSheet(QStringLiteral("color: rgb(100, 100, 100)"));
  NeedsRightsText->setWordWrap(true);
  // The command in it is to be copied into a terminal.
  NeedsRightsText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  NeedsRightsText->hide();
  connect(DevicePartitionShowBt, &QAbstractButton::clicked, this, [this] { DevicePartitionShowBtEvent(); });
  connect(DeviceDiskShowBt, &QAbstractButton::clicked, this, [this] { DeviceDiskShowBtEvent(); });
  connect(RefreshBt, &QAbstractButton::clicked, this, [this] {
    // RefreshBtEvent just rebuilds tiles from the lists the manager holds, so the manager has to
    // look at the disks again first.
    m_Manager.Reprobe();
    RefreshBtEvent();
  });
  SizeHeaders();
  // The delegate is set before loading, so that disks reported during the load can reach this
  // page, and the headers are sized by then. The last call lays the page out even when no disk was
  // reported.
  m_Manager.setDelegate(this);
  m_Manager.LoadManager();
  DiskItemAdapter();
}

NSSelectScanDiskView::~NSSelectScanDiskView() {
  // The manager is held by reference and may outlive the page, so it must not keep a pointer to
  // it. The check leaves alone a delegate that has since taken this page's place.
  if (m_Manager.delegate() == this) m_Manager.setDelegate(nullptr);
}

void NSSelectScanDiskView::SizeHeaders() {
  struct Header {
    NSViewColor* view;
    QLabel* text;
    NSButton* button;
    const char* key;
    int extra;
  };
  for (const Header& header :
       {Header{DevicePartitionView, DevicePartitionText, DevicePartitionShowBt, TrKey("分区与设备"), 40},
        Header{DeviceDiskView, DeviceDiskText, DeviceDiskShowBt, TrKey("设备"), 80}}) {
    const QString title = Tr(header.key);
    // A title 70 wide with an extra of 40 gives a header of 110: the label starts at 10 and is 80
    // wide, and the arrow button takes the last 30, from 80 to 110.
    const int width = static_cast<int>(MyExtensions::WidthForString(title.toStdString(), 13)) + header.extra;
    header.view->resize(width, kHeaderHeight);
    header.text->setGeometry(10, (kHeaderHeight - 15) / 2 + 1, width - 30, 17);
    header.text->setText(title);
    header.button->setGeometry(width - 30, 0, 30, kHeaderHeight);
  }
  // Depends on the width just given to the partition header, so it follows the loop.
  RefreshBt->move(DevicePartitionView->x() + DevicePartitionView->width() + 10,
                  DevicePartitionView->y() + (kHeaderHeight - 20) / 2);
}

// Tells whether the notice about missing rights is due: some whole disk needs rights, cannot be
// read and has no tile. Such a disk may still have a tile because one of its volumes is listed,
// hence the search by model.
bool NSSelectScanDiskView::DisksHiddenForRights() const {
  for (const NSDiskModelPtr& disk : m_Manager.PhysicalDiskList()) {
    if (IsBarePartition(*disk) || !disk->NeedsRights() || CanBeRead(*disk)) continue;
    const bool shown = std::any_of(DeviceDiskItem.cbegin(), DeviceDiskItem.cend(),
                                   [&disk](const NSDiskItemView* tile) { return tile->DiskModel() == disk; });
    if (!shown) return true;
  }
  return false;
}

NSDiskItemView* NSSelectScanDiskView::MakeTile(const NSDiskModelPtr& model, bool device) {
  auto* tile = new NSDiskItemView(this);
  tile->setDiskModel(model);
  tile->setBackgroundColor(ColorHex(TileColour(false)));
  // The tile's callback outlives no page this way: it holds a guarded pointer and does nothing
  // once the page is gone.
  QPointer<NSSelectScanDiskView> page(this);
  tile->handlerSelectDiskModel = [page, device](NSDiskItemView* clicked) {
    if (page.isNull()) return;
    // Clearing comes first, since it resets both groups and would otherwise wipe the new highlight
    // and the coloured volume names.
    page->SetDiskItemNoSelectState();
    page->setSelectDiskItemView(clicked);
    if (!device) return;
    // The volumes of a chosen whole disk show their names in the highlight colour.
    for (NSDiskItemView* volume : page->DevicePartitionItem) {
      // A volume disk2s1 whose whole disk is disk2 matches the tile of disk2.
      if (volume->DiskModel()->WholeBSDName() == clicked->DiskModel()->DAMediaBSDName()) volume->SelectTextColor();
    }
  };
  tile->show();
  (device ? DeviceDiskItem : DevicePartitionItem).append(tile);
  return tile;
}

// Gives a volume's whole disk its tile. The volume must already be in DevicePartitionItem, because
// AddPhysicalDisk finds it there and then accepts the disk even if it cannot be read. If the
// manager does not list the disk yet, nothing happens here, and AddPhysicalDisk finds the volume
// when the disk arrives; so both orders of arrival end with the same tiles.
void NSSelectScanDiskView::AddDeviceOfVolume(const NSDiskModelPtr& volume) {
  const QString whole = volume->WholeBSDName();
  if (whole.isEmpty()) return;
  for (NSDiskItemView* tile : DeviceDiskItem) {
    if (tile->DiskModel()->DAMediaBSDName() == whole) return;
  }
  for (const NSDiskModelPtr& disk : m_Manager.PhysicalDiskList()) {
    if (disk->DAMediaBSDName() == whole) {
      AddPhysicalDisk(disk);
      return;
    }
  }
}

// Makes a tile without looking for an existing one, unlike AddPhysicalDisk, so a volume has to be
// reported once.
void NSSelectScanDiskView::AddLogicalDisk(const NSDiskModelPtr& model) {
  MakeTile(model, false);
  AddDeviceOfVolume(model);
  DiskItemAdapter();
}

void NSSelectScanDiskView::AddPhysicalDisk(const NSDiskModelPtr& model) {
  // A model that already has a tile in either group is left as it is. This lets RefreshBtEvent
  // pass the whole physical list after the volumes have added some of it, and it ends the mutual
  // calls with AddDeviceOfVolume.
  for (const QList<NSDiskItemView*>* list : {&DevicePartitionItem, &DeviceDiskItem}) {
    for (NSDiskItemView* tile : *list) {
      if (tile->DiskModel() == model) return;
    }
  }
  // A bare partition goes into the upper group and, like a volume, brings its whole disk with it.
  if (IsBarePartition(*model)) {
    MakeTile(model, false);
    AddDeviceOfVolume(model);
    DiskItemAdapter();
    return;
  }
  // A whole disk gets its tile when it can be read, or once one of its volumes is listed.
  bool named = false;
  for (NSDiskItemView* volume : DevicePartitionItem) {
    if (volume->DiskModel()->WholeBSDName() == model->DAMediaBSDName()) named = true;
  }
  if (!named && !CanBeRead(*model)) {
    // No tile, but the page may now have to say that disks are hidden for want of rights.
    DiskItemAdapter();
    return;
  }
  MakeTile(model, true);
  DiskItemAdapter();
}

void NSSelectScanDiskView::RemoveDisk(const NSDiskModelPtr& model) {
  for (QList<NSDiskItemView*>* list : {&DevicePartitionItem, &DeviceDiskItem}) {
    for (qsizetype i = 0; i < list->size(); ++i) {
      if (list->at(i)->DiskModel() == model) {
        // The tile leaves the list at once but is deleted from the event loop, because it may
        // still be handling an event. The break follows from the changed list; the search goes on
        // in the other group.
        list->takeAt(i)->deleteLater();
        break;
      }
    }
  }
  DiskItemAdapter();
}

void NSSelectScanDiskView::RefreshBtEvent() {
  for (QList<NSDiskItemView*>* list : {&DevicePartitionItem, &DeviceDiskItem}) {
    for (NSDiskItemView* tile : *list) tile->deleteLater();
    list->clear();
  }
  // Volumes go first: each one is recorded before its disk is looked up, so that an unreadable
  // whole disk with a listed volume still gets a tile. The physical list afterwards adds what is
  // left.
  for (const NSDiskModelPtr& volume : m_Manager.LogicalDiskList()) {
    MakeTile(volume, false);
    AddDeviceOfVolume(volume);
  }
  // Partitions without a file system and readable whole disks that no volume named.
  for (const NSDiskModelPtr& disk : m_Manager.PhysicalDiskList()) AddPhysicalDisk(disk);
  DiskItemAdapter();
}

void NSSelectScanDiskView::DevicePartitionShowBtEvent() {
  // Folding keeps the tiles and their selection; DiskItemAdapter merely hides them.
  isShowDevicePartition = !isShowDevicePartition;
  DevicePartitionShowBt->setImage(NamedImage(isShowDevicePartition ? QStringLiteral("DownIcon") : QStringLiteral("UpIcon")));
  DiskItemAdapter();
}

void NSSelectScanDiskView::DeviceDiskShowBtEvent() {
  isShowDeviceDisk = !isShowDeviceDisk;
  DeviceDiskShowBt->setImage(NamedImage(isShowDeviceDisk ? QStringLiteral("DownIcon") : QStringLiteral("UpIcon")));
  DiskItemAdapter();
}

// Resets the name colours too, as choosing a whole disk also colours the names of its volumes.
void NSSelectScanDiskView::SetDiskItemNoSelectState() {
  for (QList<NSDiskItemView*>* list : {&DevicePartitionItem, &DeviceDiskItem}) {
    for (NSDiskItemView* tile : *list) {
      tile->setBackgroundColor(ColorHex(TileColour(false)));
      tile->DefaultSelectTextColor();
    }
  }
}

void NSSelectScanDiskView::setSelectDiskItemView(NSDiskItemView* tile) {
  m_SelectDiskItemView = tile;
  // A null tile drops the selection without calling the handler. Tiles highlighted earlier keep
  // their colour unless SetDiskItemNoSelectState runs first.
  if (tile == nullptr) return;
  tile->setBackgroundColor(ColorHex(TileColour(true)));
  if (handlerSelectScanDisk) handlerSelectScanDisk(tile->DiskModel());
}

void NSSelectScanDiskView::UpdateLanguage() {
  SizeHeaders();
  // Rebuilding the tiles drops the highlight; the main window keeps its choice.
  RefreshBtEvent();
}

void NSSelectScanDiskView::DiskItemAdapter() {
  // Tiles of one label would read alike: each of them names its device too.
  for (QList<NSDiskItemView*>* list : {&DevicePartitionItem, &DeviceDiskItem}) {
    for (NSDiskItemView* tile : *list) {
      const QString name = tile->DiskModel()->Name();
      bool alike = false;
      // Names are compared within one group, so a volume and a whole disk of the same name do not
      // count as alike.
      for (NSDiskItemView* other : *list) alike = alike || (other != tile && other->DiskModel()->Name() == name);
      tile->setShowsDeviceName(alike);
    }
  }
  const int columns = DiskTileColumns(width());
  const int partitionBottom = DevicePartitionView->y() + DevicePartitionView->height();
  int end = partitionBottom;
  if (isShowDevicePartition) {
    const DiskGroupPlacement placement = PlaceDiskTiles(static_cast<int>(DevicePartitionItem.size()), partitionBottom, columns);
    for (qsizetype i = 0; i < DevicePartitionItem.size(); ++i) {
      DevicePartitionItem[i]->setGeometry(placement.tiles[static_cast<size_t>(i)]);
      DevicePartitionItem[i]->show();
    }
    end = placement.end;
  } else {
    for (NSDiskItemView* tile : DevicePartitionItem) tile->hide();
  }
  // With the upper group folded, end is 10 + 25 = 35, so the lower header moves to 75 and its
  // bottom edge is at 100.
  DeviceDiskView->move(DeviceDiskView->x(), end + 40);
  int deviceBottom = DeviceDiskView->y() + DeviceDiskView->height();
  end = deviceBottom;
  const bool tellRights = isShowDeviceDisk && DisksHiddenForRights();
  NeedsRightsText->setVisible(tellRights);
  if (tellRights) {
    const bool rtl = IsRightToLeft();
    NeedsRightsText->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    // Vertical centring is swapped for the top edge, so that wrapped text starts right below the
    // header.
    NeedsRightsText->setAlignment((StartAlignment(rtl) & ~Qt::AlignVCenter) | Qt::AlignTop);
    NeedsRightsText->setText(FormatText(Tr("DiskNeedsRights"), QCoreApplication::applicationFilePath()));
    const int textWidth = std::max(width() - 20, 100);
    // The text is set before this because heightForWidth measures the label's current text at the
    // given width.
    NeedsRightsText->setGeometry(10, deviceBottom + kGroupGap, textWidth, NeedsRightsText->heightForWidth(textWidth));
    // QRect's bottom() is the last row inside, so 1 is added: a notice at 115, 34 high, has its
    // bottom at 148 and the tiles are placed from 149.
    deviceBottom = NeedsRightsText->geometry().bottom() + 1;
  }
  if (isShowDeviceDisk) {
    const DiskGroupPlacement placement = PlaceDiskTiles(static_cast<int>(DeviceDiskItem.size()), deviceBottom, columns);
    for (qsizetype i = 0; i < DeviceDiskItem.size(); ++i) {
      DeviceDiskItem[i]->setGeometry(placement.tiles[static_cast<size_t>(i)]);
      DeviceDiskItem[i]->show();
    }
    end = placement.end;
  } else {
    // Collapsed device tiles are hidden too, so a growing page never shows them at old places.
    for (NSDiskItemView* tile : DeviceDiskItem) tile->hide();
  }
  // The scroll area reads its scroll range from this size. A scroll bar that appears narrows the
  // viewport, which leads through resizeEvent to another pass with the new width.
  resize(width(), end);
}

NSSelectScanDiskScrollView::NSSelectScanDiskScrollView(const QRect& frame, NSDiskManager& manager, QWidget* parent)
    : QScrollArea(parent) {
  KeepLeftToRight(this);
  setGeometry(frame);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The page sets its own height in DiskItemAdapter; a resizable widget would be stretched to the
  // viewport instead.
  setWidgetResizable(false);
  viewport()->setAutoFillBackground(true);
  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Window, Qt::white);
  viewport()->setPalette(palette);
  SelectScanDiskView = new NSSelectScanDiskView(QRect(0, 0, frame.width(), frame.height()), manager);
  QPointer<NSSelectScanDiskScrollView> scroll(this);
  // The outer handler is read at click time, so the owner may set or replace it after
  // construction.
  SelectScanDiskView->handlerSelectScanDisk = [scroll](const NSDiskModelPtr& model) {
    if (!scroll.isNull() && scroll->handlerSelectScanDisk) scroll->handlerSelectScanDisk(model);
  };
  // The page was made without a parent; the scroll area takes ownership of it here.
  setWidget(SelectScanDiskView);
  setAcceptDrops(true);
}

void NSSelectScanDiskScrollView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // Uses the viewport's width, not the frame's, so that tiles stay clear of a vertical scroll bar.
  // The height is kept for DiskItemAdapter to set.
  SelectScanDiskView->resize(viewport()->width(), SelectScanDiskView->height());
  SelectScanDiskView->DiskItemAdapter();
}

void NSSelectScanDiskScrollView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) {
    // A link action tells the drag's source that its files are neither copied nor moved, so it has
    // no reason to remove them.
    event->setDropAction(Qt::LinkAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void NSSelectScanDiskScrollView::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() < 2) {
    QStringList names;
    for (const QUrl& url : urls) names << url.toLocalFile();
    // The list may be empty here, and first() must not be called on an empty list.
    NSLog(QStringLiteral("拖拽url:%1").arg(urls.isEmpty() ? QString() : urls.first().toString()).toStdString());
    NSLog(QStringLiteral("拖拽url-list:%1").arg(names.join(QStringLiteral(", "))).toStdString());
  }
  event->setDropAction(Qt::LinkAction);
  event->accept();
}
