/*
 * Builds one tile from a mark, an icon and two labels, then lays a button over all of them so a
 * click anywhere toggles the tile. A click goes through SelectBtEvent to setIsSelect, which
 * changes the mark and then tells handlerSelect. Layout places the parts again on each resize,
 * mirrored for right-to-left languages.
 */
#include "NSFileTypeItemView.h"

#include "NSViewColor.h"
#include "SetupLook.h"
#include "ShellFont.h"

namespace {

constexpr int kMark = 16;
constexpr int kIcon = 48;

}  // namespace

NSFileTypeItemView* NSFileTypeItemView::Create(const QRect& frame, const QString& image, const QString& title,
                                               const QString& subTitle, QWidget* parent) {
  auto* tile = new NSFileTypeItemView(frame, parent);
  tile->SetIcon(image);
  tile->SetTitle(title);
  tile->SetSubTitle(subTitle);
  return tile;
}

NSFileTypeItemView::NSFileTypeItemView(const QRect& frame, QWidget* parent) : QWidget(parent) {
  KeepLeftToRight(this);
  setGeometry(frame);
  SelectImage = CreateImageView(QRect(10, 0, kMark, kMark), this);
  TypeIcon = CreateImageView(QRect(10 + kMark, 0, kIcon, kIcon), this);
  TitleText = CreateLabel(QRect(), this);
  TitleText->setFont(SystemFontOfSize(16));
  SubTitleText = CreateLabel(QRect(), this);
  SubTitleText->setFont(SystemFontOfSize(13));
  SubTitleText->setWordWrap(true);
  SubTitleText->setStyleSheet(QStringLiteral("color: rgb(180, 180, 180)"));
  // Created after the other children, so it lies above them and takes their clicks.
  SelectBt = CreateImage(QRect(0, 0, frame.width(), frame.height()), QIcon(), this);
  connect(SelectBt, &QAbstractButton::clicked, this, [this] { SelectBtEvent(); });
  // handlerSelect is still empty here, so this only sets the first mark.
  setIsSelect(false);
  Layout();
}

void NSFileTypeItemView::setIsSelect(bool select) {
  SetSelectStatus(select);
  if (handlerSelect) handlerSelect(select);
}

void NSFileTypeItemView::SetSelectStatus(bool select) {
  m_isSelect = select;
  SetImage(SelectImage, select ? QStringLiteral("Select") : QStringLiteral("NoSelect"));
}

void NSFileTypeItemView::SetIcon(const QString& image) { SetImage(TypeIcon, image); }

void NSFileTypeItemView::resizeEvent(QResizeEvent*) { Layout(); }

void NSFileTypeItemView::Layout() {
  const int w = width();
  const int h = height();
  const bool rtl = IsRightToLeft();
  const int markX = rtl ? w - 26 : 10;
  SelectImage->move(markX, (h - kMark) / 2);
  const int iconX = rtl ? markX - kIcon : markX + kMark;
  TypeIcon->move(iconX, (h - kIcon) / 2);
  const int textX = rtl ? 0 : iconX + kIcon;
  // Both directions leave the same room: at width 300 the text runs from 74 to 300, or mirrored
  // from 0 to 226.
  const int textWidth = rtl ? iconX : w - textX;
  TitleText->setGeometry(textX, h / 2 - 20, textWidth, 20);
  SubTitleText->setGeometry(textX, h / 2, textWidth, 50);
  TitleText->setAlignment(StartAlignment(rtl));
  // Top alignment keeps a one-line subtitle directly under the title instead of centred in its 50
  // pixels.
  SubTitleText->setAlignment((StartAlignment(rtl) & ~Qt::AlignVCenter) | Qt::AlignTop);
  SelectBt->setGeometry(0, 0, w, h);
}
