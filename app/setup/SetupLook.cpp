/*
 * Turns picture names into pixmaps for labels and translates the interface direction into
 * alignments and widget settings.
 */
#include "SetupLook.h"

#include <QImage>

#include "NSLanguage.h"
#include "NamedImage.h"

QPixmap SetupPixmap(const QString& name, const QSize& size, bool mirrored) {
  const QIcon icon = NamedImage(name);
  // An unknown name or an empty size gives a null pixmap, so SetImage then clears the label.
  if (icon.isNull() || size.isEmpty()) return {};
  QPixmap pixmap = icon.pixmap(size);
  if (!mirrored) return pixmap;
  return QPixmap::fromImage(pixmap.toImage().mirrored(true, false));
}

QLabel* CreateImageView(const QRect& frame, QWidget* parent) {
  auto* view = new QLabel(parent);
  view->setGeometry(frame);
  view->setScaledContents(true);
  view->setAttribute(Qt::WA_TransparentForMouseEvents);
  return view;
}

void SetImage(QLabel* view, const QString& name, bool mirrored) {
  view->setPixmap(SetupPixmap(name, view->size(), mirrored));
  // The pixmap cannot tell its name or mirroring, so both are kept as properties.
  view->setProperty("imageName", name);
  view->setProperty("imageMirrored", mirrored);
}

bool IsRightToLeft() { return NSLanguage::shareInstance().Direction() == 1; }


Qt::Alignment StartAlignment(bool rightToLeft) {
  // Without AlignAbsolute, Qt would swap left and right in a right-to-left widget.
  return (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
}

void KeepLeftToRight(QWidget* widget) { widget->setLayoutDirection(Qt::LeftToRight); }
