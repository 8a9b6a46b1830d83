#pragma once
// Plays a found video: the service first writes it into a copy of the preview cache (a folder of
// its own off the scanned device), then the embedded player plays that copy.

#include "NSPreViewObject.h"

#include <memory>
#include <string>

class PreviewCacheCopy;
class XSMediaPlayer;

class NSWindowPlayVideo : public NSPreViewObject {
  Q_OBJECT
 public:
  explicit NSWindowPlayVideo(QWidget* parent = nullptr);
  ~NSWindowPlayVideo() override;

  void ShowFilePreview(NSFileDataPtr file, PreviewSource source) override;
  void PlayerStatusFailed();
  // Takes the player down and lets go of the copy; its folder goes once no one else holds it.
  void Clear() override;

  XSMediaPlayer* PlayVideo() const { return m_PlayVideo; }
  // The copy being played; nullptr before it is written or after a failure.
  const std::shared_ptr<PreviewCacheCopy>& CachedCopy() const { return m_Copy; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CopyReply(std::shared_ptr<PreviewCacheCopy> copy);
  void DropPlayVideo();

  XSMediaPlayer* m_PlayVideo = nullptr;
  std::shared_ptr<PreviewCacheCopy> m_Copy;
};
