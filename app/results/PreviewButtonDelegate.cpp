/*
 * Paints one shared picture centred in a cell and turns a left-button press and release on the
 * same cell into a call of handlerClicked. The pressed cell is kept between events as a persistent
 * index, which follows its row when the model moves it and turns invalid when the row is removed.
 */
#include "PreviewButtonDelegate.h"

#include "NamedImage.h"

#include <QMouseEvent>
#include <algorithm>
#include <QPainter>

void PreviewButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  static const QIcon image = NamedImage(QStringLiteral("PreViewFile"));
  // Scaled down to the cell when it is smaller than the image, never up.
  const int side = std::min({kImageSide, option.rect.width(), option.rect.height()});
  if (side <= 0) return;
  QRect place(0, 0, side, side);
  place.moveCenter(option.rect.center());
  image.paint(painter, place);
}

bool PreviewButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) m_Pressed = index;
      break;
    case QEvent::MouseButtonDblClick:
      // Qt sends this event in place of the second press, so with the index cleared the release
      // that follows calls nothing.
      m_Pressed = QPersistentModelIndex();
      break;
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const bool click = mouse->button() == Qt::LeftButton && m_Pressed == index &&
                         option.rect.contains(mouse->position().toPoint());
      // Cleared whatever the outcome and before the handler runs, so one press serves at most one
      // release.
      m_Pressed = QPersistentModelIndex();
      if (click && handlerClicked) {
        handlerClicked(index);
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}
