/*
 * Shows one disk as a tile of icon, name and type line, under a button that covers it all.
 * setDiskModel stores the model and hooks its update handler; both lead to ShowDiskInfo, which
 * reads the model afresh and ends in Layout. Layout places the children for the current size and
 * direction, then has ShowName elide the name to the new label width. A click goes through
 * SelectBtEvent to handlerSelectDiskModel.
 */
#include "NSDiskItemView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "NSColorExternal.h"
#include "NSViewColor.h"
#include "PlainText.h"
#include "SetupLook.h"
#include "ShellFont.h"

namespace {

constexpr int kIcon = 48;
const QString kGap = QStringLiteral("      ");

}  // namespace

// A kind of "ext4" gives "EXT4", the gap, then free/total; right to left, the sizes come first and
// the kind last. Without a free size only the total follows the kind, and without a kind the total
// stands alone.
QString DiskTypeLine(const NSDiskModel& model, bool rightToLeft) {
  const QString kind = model.DAVolumeKind();
  if (kind.isEmpty()) return model.GetAllSize();
  const QString upper = kind.toUpper();
  const bool withFree = model.MediaFreeSize().has_value();
  if (!rightToLeft) {
    return withFree ? upper + kGap + model.GetFreeSize() + "/" + model.GetAllSize() : upper + kGap + model.GetAllSize();
  }
  return withFree ? model.GetFreeSize() + "/" + model.GetAllSize() + kGap + upper : model.GetAllSize() + kGap + upper;
}

NSDiskItemView::NSDiskItemView(QWidget* parent) : QWidget(parent) {
  KeepLeftToRight(this);
  // A widget not yet shown gets its resize event only on showing, so Layout does not run here
  // while the labels are still null. The constructor calls it itself once they exist.
  resize(260, 60);
  IconImageView = CreateImageView(QRect(10, 6, kIcon, kIcon), this);
  SetImage(IconImageView, m_IconName);
  DiskName = CreateLabel(QRect(), this);
  DiskName->setFont(SystemFontOfSize(15));
  DiskType = CreateLabel(QRect(), this);
  DiskType->setFont(SystemFontOfSize(12));
  DiskType->setStyleSheet(QStringLiteral("color: rgb(120, 120, 120)"));
  // Created last, so it lies above the icon and labels and takes clicks anywhere on the tile.
  SelectBt = CreateImage(QRect(0, 0, width(), height()), QIcon(), this);
  connect(SelectBt, &QAbstractButton::clicked, this, [this] { SelectBtEvent(); });
  DefaultSelectTextColor();
  Layout();
}

NSDiskItemView::~NSDiskItemView() = default;

// A null model is stored too, but ShowDiskInfo then returns at once and the tile keeps the texts
// it had.
void NSDiskItemView::setDiskModel(const NSDiskModelPtr& model) {
  m_DiskModel = model;
  if (model) {
    // The newest tile of a model takes its updates; a tile that is gone does nothing.
    QPointer<NSDiskItemView> tile(this);
    model->setHandlerUpdateInfo([tile] {
      if (!tile.isNull()) tile->ShowDiskInfo();
    });
  }
  ShowDiskInfo();
}

void NSDiskItemView::ShowDiskInfo() {
  if (!m_DiskModel) return;
  if (m_DiskModel->DAVolumePath() == QStringLiteral("/")) m_IconName = QStringLiteral("Disk_OS_Icon");
  // The leading :: is needed: inside the class, plain ShownName would find the member function,
  // which takes no argument.
  m_Name = ::ShownName(m_ShowsDeviceName ? m_DiskModel->NameWithDevice() : m_DiskModel->Name());
  // Tested after the root path, so an empty kind decides the icon even for "/".
  if (m_DiskModel->DAVolumeKind().isEmpty()) m_IconName = QStringLiteral("Disk_Icon");
  DiskType->setText(DiskTypeLine(*m_DiskModel, IsRightToLeft()));
  SetImage(IconImageView, m_IconName);
  Layout();
}

void NSDiskItemView::setShowsDeviceName(bool shows) {
  if (shows == m_ShowsDeviceName) return;
  m_ShowsDeviceName = shows;
  ShowDiskInfo();
}

void NSDiskItemView::DefaultSelectTextColor() { DiskName->setStyleSheet(QStringLiteral("color: black")); }

void NSDiskItemView::SelectTextColor() {
  DiskName->setStyleSheet(QStringLiteral("color: %1").arg(ColorHex(QStringLiteral("278ef2")).name()));
}

void NSDiskItemView::SelectBtEvent() {
  if (handlerSelectDiskModel) handlerSelectDiskModel(this);
  update();
}

void NSDiskItemView::setBackgroundColor(const QColor& color) {
  m_BackgroundColor = color;
  update();
}

void NSDiskItemView::resizeEvent(QResizeEvent*) { Layout(); }

// At 260 by 60, left to right, the icon sits at (10, 6), the name at (58, 8) sized 192 by 22 and
// the type line at (58, 38) sized 202 by 14. Right to left, the icon moves to x = 202 and both
// texts span 0 to 192.
void NSDiskItemView::Layout() {
  const int w = width();
  const int h = height();
  const bool rtl = IsRightToLeft();
  const int iconX = rtl ? w - 58 : 10;
  IconImageView->move(iconX, (h - kIcon) / 2);
  const int nameHeight = h / 2 - 8;
  const int textX = rtl ? 0 : iconX + kIcon;
  const int nameWidth = rtl ? iconX - 10 : w - 68;
  const int typeWidth = rtl ? iconX - 10 : w - 58;
  DiskName->setGeometry(textX, 8, nameWidth, nameHeight);
  DiskType->setGeometry(textX, 8 + nameHeight + 8, typeWidth, h / 2 - 16);
  DiskName->setAlignment(StartAlignment(rtl));
  DiskType->setAlignment(StartAlignment(rtl));
  // Must follow setGeometry, because the name is elided to the label's present width.
  ShowName();
  SelectBt->setGeometry(0, 0, w, h);
}

void NSDiskItemView::ShowName() {
  // Long names lose their middle. A volume's label is read from the disk: shown as its characters.
  ShowPlain(DiskName, DiskName->fontMetrics().elidedText(m_Name, Qt::ElideMiddle, qMax(0, DiskName->width())));
  // The tooltip gets the full name, so an elided one can still be read.
  ShowPlainToolTip(DiskName, m_Name);
}

void NSDiskItemView::paintEvent(QPaintEvent*) {
  // A default QColor is invalid, so until setBackgroundColor gives a valid colour no card is
  // painted.
  if (!m_BackgroundColor.isValid()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  FillRounded(painter, QRectF(rect()), 10, m_BackgroundColor);
}
