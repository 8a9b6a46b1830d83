#pragma once
// Shows a found picture, scaled down to fit the panel when it is larger, never enlarged.

#include "NSPreViewObject.h"
#include "PictureReader.h"
#include "PreviewPicture.h"

#include <cstdint>
#include <memory>

class QLabel;

class NSPreViewImage : public NSPreViewObject {
  Q_OBJECT
 public:
  explicit NSPreViewImage(QWidget* parent = nullptr);
  ~NSPreViewImage() override;

  void ShowFilePreview(NSFileDataPtr file, PreviewSource source) override;
  QLabel* PreViewImage() const { return m_PreViewImage; }

 private:
  // The bytes are read by a reader on a thread of their own, so that a picture that takes its
  // reader's whole time holds no window; what it made is shown if the window still shows it.
  void ImagePreviewReply(std::optional<PreviewBytes> image);
  void ShowFitted(uint64_t shown, const FittedPicture& fitted);
  // Ends the reader of the picture shown before, at once: its share of the budget and the bytes
  // it held are given back, not kept until its time runs out.
  void CancelDecode();

  QLabel* m_PreViewImage = nullptr;
  // Counts the previews shown, so that a decode ending late is not shown over a later one.
  uint64_t m_Shown = 0;
  // The decode under way's, shared with its thread.
  std::shared_ptr<PictureReaderCancel> m_DecodeCancel;
};
