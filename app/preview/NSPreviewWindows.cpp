/*
 * Chooses a window by the kind found from the file's name, opens it and follows it through a
 * QPointer. The windows delete themselves when closed, so the pointer also turns null when the
 * user closes one.
 */
#include "NSPreviewWindows.h"

#include "NSPreViewDocument.h"
#include "NSPreViewImage.h"
#include "NSPreViewWindow.h"
#include "NSWindowPlaySound.h"
#include "NSWindowPlayVideo.h"

PreviewWindowMakers DefaultPreviewWindowMakers() {
  return {
      {PreviewWindowKind::Image, [] { return new NSPreViewImage(); }},
      {PreviewWindowKind::Document, [] { return new NSPreViewDocument(); }},
      {PreviewWindowKind::PlaySound, [] { return new NSWindowPlaySound(); }},
      {PreviewWindowKind::PlayVideo, [] { return new NSWindowPlayVideo(); }},
      {PreviewWindowKind::Other, [] { return new NSPreViewWindow(); }},
  };
}

NSPreviewWindows::NSPreviewWindows() : handlerSource(ServicePreviewSource), makers(DefaultPreviewWindowMakers()) {}

NSPreviewWindows::~NSPreviewWindows() { ClosePreView(); }

void NSPreviewWindows::PreviewEvent(NSFileDataPtr file, NSDiskModelPtr disk) {
  ClosePreView();
  if (!file) return;
  auto maker = makers.find(PreviewWindowKindOf(file->FileName().value_or("")));
  if (maker == makers.end()) maker = makers.find(PreviewWindowKind::Other);
  // Without an entry for the kind or for Other, or with an empty maker, nothing opens and the
  // previous preview stays closed.
  if (maker == makers.end() || !maker->second) return;
  NSPreViewObject* window = maker->second();
  window->setAttribute(Qt::WA_DeleteOnClose);
  m_Open = window;
  PreviewSource source = handlerSource(file, disk);
  window->ShowFilePreview(std::move(file), std::move(source));
}

void NSPreviewWindows::ClosePreView() {
  if (m_Open) {
    m_Open->Clear();
    m_Open->close();
  }
  // Deletion on close waits for the event loop, so the pointer is emptied here and OpenPreview
  // does not return a closed window.
  m_Open.clear();
}

void NSPreviewWindows::UpdateLanguage() {
  if (m_Open) m_Open->UpdateLanguage();
}
