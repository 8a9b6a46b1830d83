#include "PreviewSource.h"

#include "NSFilePreviewManager.h"
#include "NSFileRecoveryManager.h"

PreviewSource ServicePreviewSource(NSFileDataPtr file, NSDiskModelPtr disk) {
  const FileRequestVolume volume = VolumeOf(disk.get(), file->ScanMode());
  auto recovery = NSFileRecoveryManager::Create();
  PreviewSource source;
  source.preview = [file, volume](FileImageHandler handler) {
    NSFilePreviewManager::shareInstance().Preview(file, volume, std::move(handler));
  };
  source.contents = [file, volume](FileDataHandler handler) {
    NSFilePreviewManager::shareInstance().PreviewData(file, volume, std::move(handler));
  };
  source.recover = [file, disk, recovery](const std::string& targetPath, PreviewSource::RecoverHandler handler) {
    if (!recovery) {
      handler(std::string("no recovery client"));
      return;
    }
    // One handler per request: each recovery replaces the one before.
    recovery->setHandler([handler](const std::optional<std::string>& errorText) { handler(errorText); });
    if (file->DeletedFile()) {
      recovery->SaveDeleteFile(file->DeletedFile(), disk, file->ScanMode(), targetPath);
    } else if (file->DeepScanFile()) {
      recovery->SaveDeepFile(file->DeepScanFile(), targetPath);
    }
  };
  return source;
}
