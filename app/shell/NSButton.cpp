/*
 * Paints a flat button from its stored colours, border, corner and alignment. The setters just
 * store a value and ask for a repaint; paintEvent works out the whole geometry anew from the
 * current size, icon and title. contentWidth measures the same row of image, gap and title, so
 * owners can size a button before it is drawn.
 */
#include "NSButton.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kImageGap = 6;

}  // namespace

NSButton::NSButton(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  // Reached by the keyboard, but no focus ring is drawn.
  setFocusPolicy(Qt::TabFocus);
}

// The tool tip keeps the full title readable when paintEvent has to shorten it.
void NSButton::setTitle(const QString& title) {
  setText(title);
  setToolTip(title);
  update();
}

// The gap counts only between two parts: a 40 px title with a 20 px image gives 66, the title
// alone 40.
int NSButton::contentWidth() const {
  const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text());
  const int imageWidth = icon().isNull() ? 0 : iconSize().width();
  return textWidth + imageWidth + (textWidth > 0 && imageWidth > 0 ? kImageGap : 0);
}

// Leaves 10 px on either side and 5 px above and below. The icon size counts towards the height
// even without an image.
QSize NSButton::sizeHint() const {
  return QSize(contentWidth() + 20, qMax(fontMetrics().height(), iconSize().height()) + 10);
}

void NSButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A stroke is centred on its path, so the shape is inset by half the border: a 2 px border
  // insets by 1 and stays inside the widget.
  const QRectF bounds = QRectF(rect()).adjusted(m_BorderWidth / 2, m_BorderWidth / 2, -m_BorderWidth / 2,
                                                -m_BorderWidth / 2);
  QPainterPath shape;
  shape.addRoundedRect(bounds, m_CornerRadius, m_CornerRadius);
  if (m_BackgroundColor.isValid()) {
    QColor fill = m_BackgroundColor;
    if (isDown()) fill = fill.darker(112);
    painter.fillPath(shape, fill);
  }
  if (m_BorderWidth > 0 && m_BorderColor.isValid()) painter.strokePath(shape, QPen(m_BorderColor, m_BorderWidth));

  const bool hasImage = !icon().isNull();
  const QSize imageSize = iconSize();
  const int textAdvance = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text());
  const int imageSpace = hasImage ? imageSize.width() + (text().isEmpty() ? 0 : kImageGap) : 0;
  // Space left for the title: 80 px wide with a 20 px image and the gap leaves 54, so a 70 px
  // title is shortened to that. It is never negative, even if the image is wider than the button.
  const int room = qMax(0, rect().width() - imageSpace);
  const int textWidth = qMin(textAdvance, room);
  const int width = imageSpace + textWidth;
  // The image side is visual: a right-to-left layout sets it explicitly.
  int x = m_Alignment == AlignLeft ? 0 : (rect().width() - width) / 2;
  // With the image on the right, AlignLeft is mirrored: the row ends at the right edge.
  if (m_Alignment == AlignLeft && m_ImagePosition == ImageRight) x = rect().width() - width;
  QRect imageRect;
  QRect textRect;
  if (m_ImagePosition == ImageLeft) {
    imageRect = QRect(x, (height() - imageSize.height()) / 2, imageSize.width(), imageSize.height());
    textRect = QRect(x + imageSpace, 0, textWidth, height());
  } else {
    textRect = QRect(x, 0, textWidth, height());
    imageRect = QRect(x + textWidth + (text().isEmpty() ? 0 : kImageGap), (height() - imageSize.height()) / 2,
                      imageSize.width(), imageSize.height());
  }
  if (hasImage) {
    icon().paint(&painter, imageRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
  }
  if (!text().isEmpty()) {
    // Disabled wins over pressed, so a disabled title is faded and not darkened.
    QColor color = m_TextColor;
    if (!isEnabled()) color.setAlphaF(0.4f);
    else if (isDown()) color = color.darker(130);
    painter.setPen(color);
    // Shortened only when the title does not fit at all.
    const QString shown = textAdvance <= room ? text() : fontMetrics().elidedText(text(), Qt::ElideMiddle, room);
    // AlignAbsolute stops Qt from swapping left and right in a right-to-left layout; textRect is
    // already placed visually.
    painter.drawText(textRect.adjusted(0, 0, 2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::AlignAbsolute | Qt::TextSingleLine, shown);
  }
}

NSButton* CreateColor(const QRect& frame, const QColor& color, qreal radius, QWidget* parent) {
  auto* button = new NSButton(parent);
  button->setGeometry(frame);
  button->setBackgroundColor(color);
  button->setCornerRadius(radius);
  return button;
}

NSButton* CreateImage(const QRect& frame, const QIcon& image, QWidget* parent) {
  auto* button = new NSButton(parent);
  button->setGeometry(frame);
  button->setImage(image);
  // Each side is capped separately: an 80 x 35 frame gives 24 x 24, a 16 x 30 frame 16 x 24.
  button->setIconSize(frame.size().boundedTo(QSize(24, 24)));
  return button;
}
