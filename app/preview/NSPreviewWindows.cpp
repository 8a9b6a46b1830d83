#include "NSPreviewWindows.h"

#include "NSPreViewDocument.h"
#include "NSPreViewImage.h"
#include "NSPreViewWindow.h"
#include "NSWindowPlaySound.h"
#include "NSWindowPlayVideo.h"
#include "PreviewDispatch.h"

NSPreviewWindows::NSPreviewWindows() : handlerSource(ServicePreviewSource) {}

NSPreviewWindows::~NSPreviewWindows() { ClosePreView(); }

void NSPreviewWindows::PreviewEvent(NSFileDataPtr file, NSDiskModelPtr disk) {
  ClosePreView();
  if (!file) return;
  PreviewSource source = handlerSource(file, disk);
  const auto open = [this](NSPreViewObject* window) {
    m_Open = window;
    window->setAttribute(Qt::WA_DeleteOnClose);
  };
  switch (PreviewWindowKindOf(file->FileName().value_or(""))) {
    case PreviewWindowKind::Image: {
      auto* window = new NSPreViewImage();
      open(window);
      window->ShowFilePreview(std::move(file), std::move(source));
      return;
    }
    case PreviewWindowKind::Document: {
      auto* window = new NSPreViewDocument();
      open(window);
      window->ShowFilePreview(std::move(file), std::move(source));
      return;
    }
    case PreviewWindowKind::PlaySound: {
      auto* window = new NSWindowPlaySound();
      open(window);
      window->ShowFilePreview(std::move(file), std::move(source));
      return;
    }
    case PreviewWindowKind::PlayVideo: {
      auto* window = new NSWindowPlayVideo();
      open(window);
      window->ShowFilePreview(std::move(file), std::move(source));
      return;
    }
    case PreviewWindowKind::Other: {
      auto* window = new NSPreViewWindow();
      open(window);
      window->PreviewFile(std::move(file), std::move(source));
      return;
    }
  }
}

void NSPreviewWindows::ClosePreView() {
  if (m_Open) m_Open->close();
  m_Open.clear();
}
