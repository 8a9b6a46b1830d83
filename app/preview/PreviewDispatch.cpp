/*
 * Maps a file name to a preview window by asking the shared format tables about its suffix in a
 * fixed order: picture, text or archive, sound, then video.
 */
#include "PreviewDispatch.h"

#include "NSFilePreviewFormat.h"
#include "NSStringMyExtensions.h"

PreviewWindowKind PreviewWindowKindOf(std::string_view fileName) {
  const std::string suffix = MyExtensions::Suffix(fileName);
  const NSFilePreviewFormat& format = NSFilePreviewFormat::shareInstance();
  if (format.isPreviewImage(suffix)) return PreviewWindowKind::Image;
  if (format.isPreviewText(suffix) || format.isPreviewPackge(suffix)) return PreviewWindowKind::Document;
  if (format.isPreviewAudio(suffix)) return PreviewWindowKind::PlaySound;
  if (format.isPreviewVideo(suffix)) return PreviewWindowKind::PlayVideo;
  return PreviewWindowKind::Other;
}
