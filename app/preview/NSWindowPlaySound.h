#pragma once
// Plays a found sound: a small one's whole contents come from the service into memory, and nothing
// is written; a larger one is played from its copy in the preview cache, written the way a
// recovery writes (the service reads it in parts, so no single answer waits on the whole file).

#include "NSPreViewObject.h"

class SoundPlayView;

class NSWindowPlaySound : public NSPreViewObject {
  Q_OBJECT
 public:
  explicit NSWindowPlaySound(QWidget* parent = nullptr);
  ~NSWindowPlaySound() override;

  void ShowFilePreview(NSFileDataPtr file, PreviewSource source) override;
  void PlayerStatusFailed();
  // Takes the player down.
  void Clear() override;

  SoundPlayView* PlayView() const { return m_PlayView; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlacePlayView();
  void SoundPreviewReply(const std::optional<PreviewBytes>& data);
  void CopyReply(std::shared_ptr<PreviewCacheCopy> copy);
  // A new player in the panel, its failures reported.
  SoundPlayView* MakePlayView();
  void DropPlayView();

  SoundPlayView* m_PlayView = nullptr;
  std::shared_ptr<PreviewCacheCopy> m_Copy;  // the file a large sound plays from
};
