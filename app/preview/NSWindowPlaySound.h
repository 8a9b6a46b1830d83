#pragma once
// Plays a found sound: its whole contents come from the service into memory, nothing is written.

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
  void DropPlayView();

  SoundPlayView* m_PlayView = nullptr;
};
