#pragma once
// Plays a found video: the service first writes it into the preview cache, then the embedded
// player plays that copy.

#include "NSPreViewObject.h"

#include <string>

class XSMediaPlayer;

class NSWindowPlayVideo : public NSPreViewObject {
  Q_OBJECT
 public:
  explicit NSWindowPlayVideo(QWidget* parent = nullptr);
  ~NSWindowPlayVideo() override;

  void ShowFilePreview(NSFileDataPtr file, PreviewSource source) override;
  void PlayerStatusFailed();
  // Takes the player down and empties the preview cache.
  void Clear() override;

  XSMediaPlayer* PlayVideo() const { return m_PlayVideo; }
  const std::string& FilePath() const { return m_FilePath; }
  // The preview cache root; the application's own by default.
  static std::string CacheRoot();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void VideoWritten(const std::optional<std::string>& errorText);
  void DropPlayVideo();

  XSMediaPlayer* m_PlayVideo = nullptr;
  std::string m_FilePath;
};
