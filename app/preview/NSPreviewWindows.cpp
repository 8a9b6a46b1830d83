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
  const auto show = [&](auto* window) {
    open(window);
    window->ShowFilePreview(std::move(file), std::move(source));
  };
  switch (PreviewWindowKindOf(file->FileName().value_or(""))) {
    case PreviewWindowKind::Image:
      return show(new NSPreViewImage());
    case PreviewWindowKind::Document:
      return show(new NSPreViewDocument());
    case PreviewWindowKind::PlaySound:
      return show(new NSWindowPlaySound());
    case PreviewWindowKind::PlayVideo:
      return show(new NSWindowPlayVideo());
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
