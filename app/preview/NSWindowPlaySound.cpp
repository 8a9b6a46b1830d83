/*
 * Plays a found sound, from memory when the file is small enough to fetch whole and otherwise from
 * a cached copy on disk. Both replies build a new player through MakePlayView, and a load that
 * returns false or a failure the player reports later ends in PlayerStatusFailed. The player is
 * dropped before the copy it reads from is released.
 */
#include "NSWindowPlaySound.h"

#include "LocalizedText.h"
#include "MainQueue.h"
#include "MediaPlayerProcess.h"
#include "SoundPlayView.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPointer>

namespace {
constexpr int kPlayerHeight = 200;
}

NSWindowPlaySound::NSWindowPlaySound(QWidget* parent) : NSPreViewObject(parent) {
  ContentView()->layout()->addWidget(LoadingText());
}

// The player is dropped in the body, and m_Copy is released only afterwards, with the members, so
// the order of Clear holds here too.
NSWindowPlaySound::~NSWindowPlaySound() { DropPlayView(); }

void NSWindowPlaySound::ShowFilePreview(NSFileDataPtr file, PreviewSource source) {
  show();
  Clear();
  setPreview(std::move(file), std::move(source));
  // The player loads and confines itself while the bytes are fetched.
  PrepareMediaPlayer();
  ShowLoading();
  QPointer<NSWindowPlaySound> guard(this);
  // A file of exactly the limit is still fetched whole; one byte more takes the cached copy.
  if (PreviewFile() && PreviewFile()->FileSize() > PreviewSource::kWholeContentsLimit) {
    if (!Source().cachedCopy) {
      CopyReply(nullptr);
      return;
    }
    Source().cachedCopy([guard](std::shared_ptr<PreviewCacheCopy> copy) {
      PostToMainQueue([guard, copy = std::move(copy)] {
        if (guard) guard->CopyReply(copy);
      });
    });
    return;
  }
  if (!Source().contents) {
    SoundPreviewReply(std::nullopt);
    return;
  }
  Source().contents(
      [guard](std::optional<PreviewBytes> data) {
        PostToMainQueue([guard, data = std::move(data)] {
          if (guard) guard->SoundPreviewReply(data);
        });
      },
      NoAnswerHandler());
}

void NSWindowPlaySound::SoundPreviewReply(const std::optional<PreviewBytes>& data) {
  // Hides the loading label before the player covers the panel; each failure below shows it again
  // with its own text.
  ShowLoaded(false);
  if (!data || data->empty()) {
    ShowFailure(Tr("FileIsNoExists"));
    return;
  }
  if (!MakePlayView()->LoadSoundData(*data)) PlayerStatusFailed();
}

void NSWindowPlaySound::CopyReply(std::shared_ptr<PreviewCacheCopy> copy) {
  ShowLoaded(false);
  if (!copy) {
    ShowFailure(Tr("FileIsNoExists"));
    return;
  }
  m_Copy = std::move(copy);
  if (!MakePlayView()->LoadSoundFile(QString::fromStdString(m_Copy->Path()))) PlayerStatusFailed();
}

SoundPlayView* NSWindowPlaySound::MakePlayView() {
  DropPlayView();
  QFrame* panel = ContentView();
  m_PlayView = new SoundPlayView(panel);
  // The panel's layout keeps the status label centred; the player sits over it at a fixed height.
  PlacePlayView();
  m_PlayView->setLayoutDirection(layoutDirection());
  QPointer<NSWindowPlaySound> guard(this);
  m_PlayView->handlerPlayerFailed = [guard] {
    if (guard) guard->PlayerStatusFailed();
  };
  m_PlayView->show();
  return m_PlayView;
}

void NSWindowPlaySound::PlayerStatusFailed() {
  DropPlayView();
  ShowFailure(Tr("FileIsNoExists"));
}

void NSWindowPlaySound::Clear() {
  // The player lets go of the file first; the copy's folder may go with the last holder.
  DropPlayView();
  m_Copy.reset();
}

void NSWindowPlaySound::resizeEvent(QResizeEvent* event) {
  // The base class resizes the panel first, and PlacePlayView then reads the panel's new size.
  NSPreViewObject::resizeEvent(event);
  PlacePlayView();
}

void NSWindowPlaySound::PlacePlayView() {
  if (!m_PlayView) return;
  const QFrame* panel = ContentView();
  // In a panel 700 by 475 the player is 690 wide and starts at (475 - 200) / 2 = 137.
  m_PlayView->setGeometry(5, (panel->height() - kPlayerHeight) / 2, panel->width() - 10, kPlayerHeight);
}

void NSWindowPlaySound::DropPlayView() {
  if (!m_PlayView) return;
  m_PlayView->del();
  m_PlayView->hide();
  m_PlayView->handlerPlayerFailed = nullptr;
  // Deletion is left to the event loop, because this can be reached from the player's own failure
  // handler. The null pointer makes a repeated drop or a later resize do nothing.
  m_PlayView->deleteLater();
  m_PlayView = nullptr;
}
