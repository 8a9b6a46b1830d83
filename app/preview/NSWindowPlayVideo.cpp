/*
 * Plays a found video in two asynchronous steps: ShowFilePreview asks the source for a cached
 * copy, and CopyReply builds a player on that copy's path. The player stays hidden until it
 * reports ready, and a missing copy or a player failure ends in the same failure text. The copy is
 * held for as long as the player may read it, so every teardown drops the player before the copy.
 */
#include "NSWindowPlayVideo.h"

#include "LocalizedText.h"
#include "MainQueue.h"
#include "MediaPlayerProcess.h"
#include "PreviewCache.h"
#include "XSMediaPlayer.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QUrl>

NSWindowPlayVideo::NSWindowPlayVideo(QWidget* parent) : NSPreViewObject(parent) {
  ContentView()->layout()->addWidget(LoadingText());
}

NSWindowPlayVideo::~NSWindowPlayVideo() { DropPlayVideo(); }

void NSWindowPlayVideo::ShowFilePreview(NSFileDataPtr file, PreviewSource source) {
  show();
  // The previous player and copy go before the new file is set, so an early return below leaves
  // nothing of the old video.
  Clear();
  setPreview(std::move(file), std::move(source));
  LoadingText()->show();
  if (!PreviewFile() || !Source().cachedCopy) {
    ShowFailure(Tr("FileIsNoExists"));
    return;
  }
  // The player loads and confines itself while the bytes are fetched.
  PrepareMediaPlayer();
  ShowLoading();
  QPointer<NSWindowPlayVideo> guard(this);
  Source().cachedCopy([guard](std::shared_ptr<PreviewCacheCopy> copy) {
    // The guard is tested inside the posted task, because the window may be destroyed before its
    // turn comes.
    PostToMainQueue([guard, copy = std::move(copy)] {
      if (guard) guard->CopyReply(copy);
    });
  });
}

void NSWindowPlayVideo::CopyReply(std::shared_ptr<PreviewCacheCopy> copy) {
  if (!copy) {
    ShowFailure(Tr("FileIsNoExists"));
    return;
  }
  m_Copy = std::move(copy);
  DropPlayVideo();
  m_PlayVideo = new XSMediaPlayer(ContentView());
  m_PlayVideo->setGeometry(ContentView()->rect());
  m_PlayVideo->setLayoutDirection(layoutDirection());
  // Shown once the copy proved to hold a picture; until then the loading text stays.
  m_PlayVideo->hide();
  QPointer<NSWindowPlayVideo> guard(this);
  m_PlayVideo->handlerPlayerStatusFailed = [guard] {
    if (guard) guard->PlayerStatusFailed();
  };
  m_PlayVideo->handlerPlayerReady = [guard] {
    if (!guard || !guard->m_PlayVideo) return;
    guard->ShowLoaded(false);
    guard->m_PlayVideo->show();
    guard->m_PlayVideo->raise();
  };
  m_PlayVideo->setVideoAsset(QUrl::fromLocalFile(QString::fromStdString(m_Copy->Path())));
}

void NSWindowPlayVideo::PlayerStatusFailed() {
  if (m_PlayVideo) m_PlayVideo->hide();
  ShowFailure(Tr("FileIsNoExists"));
}

void NSWindowPlayVideo::Clear() {
  // The player lets go of the file first; the copy's folder may go with the last holder.
  DropPlayVideo();
  m_Copy.reset();
}

void NSWindowPlayVideo::DropPlayVideo() {
  if (!m_PlayVideo) return;
  // Handlers are cleared first so that a player being taken down can no longer call into this
  // window.
  m_PlayVideo->handlerPlayerStatusFailed = nullptr;
  m_PlayVideo->handlerPlayerReady = nullptr;
  m_PlayVideo->del();
  m_PlayVideo->hide();
  // Deletion waits for the event loop, so the player object outlives any of its own calls still on
  // the stack.
  m_PlayVideo->deleteLater();
  m_PlayVideo = nullptr;
}

void NSWindowPlayVideo::resizeEvent(QResizeEvent* event) {
  NSPreViewObject::resizeEvent(event);
  if (m_PlayVideo) m_PlayVideo->setGeometry(ContentView()->rect());
}
