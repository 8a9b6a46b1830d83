#pragma once
// Shows a found picture, scaled down to fit the panel when it is larger, never enlarged.

#include "NSPreViewObject.h"

class QLabel;

class NSPreViewImage : public NSPreViewObject {
  Q_OBJECT
 public:
  explicit NSPreViewImage(QWidget* parent = nullptr);

  void ShowFilePreview(NSFileDataPtr file, PreviewSource source) override;
  QLabel* PreViewImage() const { return m_PreViewImage; }

 private:
  void ImagePreviewReply(const std::optional<PreviewBytes>& image);

  QLabel* m_PreViewImage = nullptr;
};
