#include "PreviewSource.h"

#include "DiskSilenceClient.h"
#include "NSDiskManager.h"
#include "NSFilePreviewManager.h"
#include "NSFileRecoveryManager.h"

#include <utility>

namespace {

using Recover = std::function<void(const std::string& targetPath, PreviewSource::RecoverHandler handler)>;

// Recovery through a client of its own, connected at the first request: a client follows one
// request at a time and a new one replaces the one before. `writer`: whose rights the file is
// written with.
Recover RecoverThrough(NSFileDataPtr file, NSDiskModelPtr disk, NSFileRecoveryManager::Writer writer) {
  auto client = std::make_shared<std::shared_ptr<NSFileRecoveryManager>>();
  return [client, file, disk, writer](const std::string& targetPath, PreviewSource::RecoverHandler handler) {
    if (!*client) *client = NSFileRecoveryManager::Create(writer);
    const std::shared_ptr<NSFileRecoveryManager>& recovery = *client;
    if (!recovery || (!file->DeletedFile() && !file->DeepScanFile())) {
      handler(std::string("no recovery client"));
      return;
    }
    recovery->setHandler([handler](const std::optional<std::string>& errorText) { handler(errorText); });
    if (file->DeletedFile()) {
      recovery->SaveDeleteFile(file->DeletedFile(), disk, file->ScanMode(), targetPath);
    } else {
      recovery->SaveDeepFile(file->DeepScanFile(), targetPath);
    }
  };
}

}  // namespace

PreviewSource ServicePreviewSource(NSFileDataPtr file, NSDiskModelPtr disk) {
  const FileRequestVolume volume = VolumeOf(disk.get(), file->ScanMode());
  PreviewSource source;
  source.preview = [file, volume](FileImageHandler handler, FileUnansweredHandler unanswered) {
    NSFilePreviewManager::shareInstance().Preview(file, volume, std::move(handler), std::move(unanswered));
  };
  source.contents = [file, volume](FileDataHandler handler, FileUnansweredHandler unanswered) {
    if (file->FileSize() > PreviewSource::kWholeContentsLimit) {
      handler(std::nullopt);
      return;
    }
    NSFilePreviewManager::shareInstance().PreviewData(file, volume, std::move(handler), std::move(unanswered));
  };
  // The copy has a client apart from the recover button's, so a recovery the user starts while the
  // copy is written does not cancel it. It is the run's own file, in the run's own cache: written
  // with the run's rights, where a user the run acts for may not write.
  source.cachedCopy = [file, disk, recover = RecoverThrough(file, disk, NSFileRecoveryManager::Writer::own)](
                          PreviewSource::CopyHandler handler) {
    const std::optional<std::string> root = PreviewCacheRoot(disk);
    std::shared_ptr<PreviewCacheCopy> copy =
        root ? PreviewCacheCopy::Make(*root, file->FileName().value_or("")) : nullptr;
    if (!copy) {
      handler(nullptr);
      return;
    }
    // The pending reply holds the copy, so its folder outlives the write even if the window goes.
    // It lets go once answered: the recovery client keeps its handler after the end, and the copy
    // must go with the last window that shows it.
    const std::string path = copy->Path();
    auto pending = std::make_shared<std::shared_ptr<PreviewCacheCopy>>(std::move(copy));
    recover(path, [handler, pending](const std::optional<std::string>& errorText) {
      std::shared_ptr<PreviewCacheCopy> written = std::exchange(*pending, nullptr);
      if (!written) return;  // answered before
      handler(errorText && !errorText->empty() ? nullptr : std::move(written));
    });
  };
  source.recover = RecoverThrough(file, disk, NSFileRecoveryManager::Writer::forUser);
  source.callOff = [] { NSFilePreviewManager::shareInstance().CallOffOwed(); };
  source.diskSilent = [device = DeviceReadFor(*file, volume)](std::function<void(bool)> handler) {
    const std::chrono::milliseconds limit = NSFilePreviewManager::shareInstance().serviceAnswerLimit();
    DiskSilenceClient::shareInstance().Ask(
        device,
        [handler = std::move(handler), limit](std::chrono::milliseconds silence) { handler(silence >= limit); });
  };
  source.checkTarget = [disk, size = file->FileSize()](const QString& folder) {
    return CheckRecoveryTarget(
        folder, disk, size, [](const QString& path) { return NSDiskManager::shareInstance().PathGetDiskModel(path); });
  };
  return source;
}
