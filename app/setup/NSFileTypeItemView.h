#pragma once

// One selectable tile of the file-type page: check mark, type icon, title and subtitle; the
// whole tile is one button that toggles it.

#include <QLabel>
#include <QWidget>
#include <functional>

#include "NSButton.h"

class NSFileTypeItemView : public QWidget {
  Q_OBJECT
 public:
  static NSFileTypeItemView* Create(const QRect& frame, const QString& image, const QString& title,
                                    const QString& subTitle, QWidget* parent);
  explicit NSFileTypeItemView(const QRect& frame, QWidget* parent = nullptr);

  bool isSelect() const { return m_isSelect; }
  // Sets the state and calls the handler (the user's toggle).
  void setIsSelect(bool select);
  // Sets the state without calling the handler (the page's own changes).
  void SetSelectStatus(bool select);
  void SetIcon(const QString& image);
  void SetTitle(const QString& title) { TitleText->setText(title); }
  void SetSubTitle(const QString& subTitle) { SubTitleText->setText(subTitle); }
  void SelectBtEvent() { setIsSelect(!m_isSelect); }
  // Places the parts for the current size and writing direction.
  void Layout();

  std::function<void(bool select)> handlerSelect;

  QLabel* SelectImage = nullptr;
  QLabel* TypeIcon = nullptr;
  QLabel* TitleText = nullptr;
  QLabel* SubTitleText = nullptr;
  NSButton* SelectBt = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool m_isSelect = false;
};
