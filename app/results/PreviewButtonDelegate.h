#pragma once
// The preview column's per-row button: the preview image drawn in the cell, and a click on it
// (not the clicks of a double click, which the table itself answers) asks for that row's preview.

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <functional>

class PreviewButtonDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  std::function<void(const QModelIndex& index)> handlerClicked;

  static constexpr int kImageSide = 20;

 private:
  QPersistentModelIndex m_Pressed;
};
