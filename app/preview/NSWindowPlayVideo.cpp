#include "NSWindowPlayVideo.h"

#include "LocalizedText.h"
#include "MainQueue.h"
#include "NSTools.h"
#include "PreviewCacheFolder.h"
#include "RecoveryTargetPaths.h"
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

std::string NSWindowPlayVideo::CacheRoot() { return NSTools::shareInstance().PreviewCachePath(); }

void NSWindowPlayVideo::ShowFilePreview(NSFileDataPtr file, PreviewSource source) {
  show();
  preview_cache::DeleteFileEvent(CacheRoot());
  setPreview(std::move(file), std::move(source));
  LoadingText()->show();
  if (!PreviewFile()) {
    ShowFailure(Tr("FileIsNoExists"));
    return;
  }
  const std::optional<std::string> folder = preview_cache::CreateFolder(CacheRoot());
  // The found name comes from the disk: it must stay one component inside the cache folder.
  const std::optional<std::string> name = recovery_paths::SafeFileName(PreviewFile()->FileName().value_or(""));
  if (!folder || !name) {
    ShowFailure(Tr("FileIsNoExists"));
    return;
  }
  m_FilePath = preview_cache::CachedFilePath(*folder, *name);
  ShowLoading();
  if (!Source().recover) {
    ShowFailure(Tr("FileIsNoExists"));
    return;
  }
  QPointer<NSWindowPlayVideo> guard(this);
  Source().recover(m_FilePath, [guard](const std::optional<std::string>& errorText) {
    PostToMainQueue([guard, errorText] {
      if (guard) guard->VideoWritten(errorText);
    });
  });
}

void NSWindowPlayVideo::VideoWritten(const std::optional<std::string>& errorText) {
  if (errorText && !errorText->empty()) {
    ShowFailure(Tr("FileIsNoExists"));
    return;
  }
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
  m_PlayVideo->setVideoAsset(QUrl::fromLocalFile(QString::fromStdString(m_FilePath)));
}

void NSWindowPlayVideo::PlayerStatusFailed() {
  if (m_PlayVideo) m_PlayVideo->hide();
  ShowFailure(Tr("FileIsNoExists"));
}

void NSWindowPlayVideo::Clear() {
  DropPlayVideo();
  preview_cache::DeleteFileEvent(CacheRoot());
}

void NSWindowPlayVideo::DropPlayVideo() {
  if (!m_PlayVideo) return;
  m_PlayVideo->handlerPlayerStatusFailed = nullptr;
  m_PlayVideo->handlerPlayerReady = nullptr;
  m_PlayVideo->del();
  m_PlayVideo->hide();
  m_PlayVideo->deleteLater();
  m_PlayVideo = nullptr;
}

void NSWindowPlayVideo::resizeEvent(QResizeEvent* event) {
  NSPreViewObject::resizeEvent(event);
  if (m_PlayVideo) m_PlayVideo->setGeometry(ContentView()->rect());
}
