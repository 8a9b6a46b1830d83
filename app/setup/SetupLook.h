#pragma once

// Small pieces of the set-up screens' look: pictures by name, the writing direction, and
// alignments that Qt never mirrors (our layout code mirrors the pages itself).

#include <QLabel>
#include <QPixmap>
#include <QString>

// The picture of that name at the size, mirrored left to right when asked; null when missing.
QPixmap SetupPixmap(const QString& name, const QSize& size, bool mirrored = false);
// An image view (a label showing a picture scaled to its frame).
QLabel* CreateImageView(const QRect& frame, QWidget* parent);
void SetImage(QLabel* view, const QString& name, bool mirrored = false);
// True while the interface language runs right to left.
bool IsRightToLeft();
// Left or right alignment for the direction, vertically centred, never mirrored by Qt.
Qt::Alignment StartAlignment(bool rightToLeft);
// Keeps Qt from mirroring a widget tree of ours.
void KeepLeftToRight(QWidget* widget);
