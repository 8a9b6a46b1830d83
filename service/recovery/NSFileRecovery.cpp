#include "NSFileRecovery.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "CDiskMappingPointer.h"
#include "RawDevice.h"
#include "NSDeepScanFileModel.h"
#include "NSDeletedFileModel.h"
#include "NSRecoverFileExFAT.h"
#include "NSRecoverFileFAT16.h"
#include "NSRecoverFileFAT32.h"
#include "NSRecoverFileNTFS.h"
#include "NSRecoverFileWriter.h"
#include "RecoveryTarget.h"
#include "VolumeKinds.h"

namespace {
// Unit and window of the reader the deep saves keep: the one unit it reads when it opens.
constexpr int64_t kDeviceUnitBytes = 512;
}  // namespace

NSFileRecovery::NSFileRecovery()
    : RecoverFileFAT16(std::make_unique<NSRecoverFileFAT16>()),
      RecoverFileFAT32(std::make_unique<NSRecoverFileFAT32>()),
      RecoverFileExFAT(std::make_unique<NSRecoverFileExFAT>()),
      RecoverFileNTFS(std::make_unique<NSRecoverFileNTFS>()) {}

NSFileRecovery::~NSFileRecovery() = default;

void NSFileRecovery::SaveDeleteFile(const NSDeletedFileModel& model, const std::string& savePath,
                                    const std::string& bsdName, const std::string& rootDir, const std::string& kind,
                                    const std::string& volumeType, uint64_t scanMode,
                                    const RecoveryProgressHandler& handlerProgress, const RecoveryEndHandler& handler,
                                    const std::atomic<bool>& stop) {
  NSRecoverFileWriter* writer = nullptr;
  switch (FileSystemOfVolume(kind, volumeType)) {
    case VolumeFileSystem::FAT16:
      writer = RecoverFileFAT16.get();
      break;
    case VolumeFileSystem::FAT32:
      writer = RecoverFileFAT32.get();
      break;
    case VolumeFileSystem::ExFAT:
      writer = RecoverFileExFAT.get();
      break;
    case VolumeFileSystem::NTFS:
      writer = RecoverFileNTFS.get();
      break;
    case VolumeFileSystem::Unknown:
      break;
  }
  // Without a writer the save still ends, so the client's poll finishes.
  if (writer == nullptr) {
    if (handler) handler(kRecoveryNoInfo);
    return;
  }
  const RecoveryEndHandler end = handler ? handler : [](const std::optional<std::string>&) {};
  writer->RecvoeryFile(model, bsdName, rootDir, scanMode, savePath, handlerProgress, end, stop);
}

void NSFileRecovery::SaveDeleteFile(const NSDeletedFileModel& model, const std::string& savePath,
                                    const std::string& bsdName, const std::string& rootDir, const std::string& kind,
                                    const std::string& volumeType, uint64_t scanMode,
                                    const RecoveryProgressHandler& handlerProgress, const RecoveryEndHandler& handler) {
  const std::atomic<bool> never{false};
  SaveDeleteFile(model, savePath, bsdName, rootDir, kind, volumeType, scanMode, handlerProgress, handler, never);
}

void NSFileRecovery::SaveDeepFile(const NSDeepScanFileModel& model, const std::string& savePath,
                                  const RecoveryProgressHandler& handlerProgress, const RecoveryEndHandler& handler,
                                  const std::atomic<bool>& stop) {
  std::optional<std::string> failure = kRecoveryReadFailed;
  const uint64_t start = model.Base + model.Offset;
  // The record comes from the client: it names a device of the device folder, never a path.
  if (ResolveDevicePath(model.VolumeName) && start >= model.Base && start <= static_cast<uint64_t>(INT64_MAX)) {
    // The file's bytes are read by their own range, so the reader's window is the smallest there
    // is (the scan's would be filled whole for every file, however small). It opens at the first
    // file's start: a device whose other sectors fail still gives the files that read.
    CDiskMappingPointer* device = deepDevice_.OpenKeyed(
        model.VolumeName,
        [&model, start] {
          return std::make_unique<CDiskMappingPointer>(model.VolumeName, static_cast<int64_t>(start), 0, 0,
                                                       kDeviceUnitBytes, kDeviceUnitBytes);
        },
        [](const CDiskMappingPointer& reader) { return reader.m_ErrorCode == 0; });
    if (device != nullptr) {
      WriteFileData(*device, static_cast<int64_t>(start), model.FileSize, savePath, stop, handlerProgress,
                    [&failure](const std::optional<std::string>& text) { failure = text; });
      // A device that failed a read may have gone or changed: the next file opens it anew.
      if (failure == kRecoveryReadFailed) deepDevice_.Release();
    }
  }
  if (handler) handler(failure);
}

void NSFileRecovery::SaveDeepFile(const NSDeepScanFileModel& model, const std::string& savePath,
                                  const RecoveryProgressHandler& handlerProgress, const RecoveryEndHandler& handler) {
  const std::atomic<bool> never{false};
  SaveDeepFile(model, savePath, handlerProgress, handler, never);
}

void NSFileRecovery::ReleaseVolumes() {
  for (NSRecoverFileWriter* writer : std::initializer_list<NSRecoverFileWriter*>{
           RecoverFileFAT16.get(), RecoverFileFAT32.get(), RecoverFileExFAT.get(), RecoverFileNTFS.get()})
    writer->ReleaseVolume();
  deepDevice_.Release();
}

void NSFileRecovery::WriteFileData(CDiskMappingPointer& reader, int64_t origin, uint64_t dataSize,
                                   const std::string& savePath, const std::atomic<bool>& stopSave,
                                   const RecoveryProgressHandler& handlerProgress, const RecoveryEndHandler& handler) {
  // A range past the device's end is refused before the target exists.
  if (!reader.HoldsRange(origin, dataSize)) return handler(kRecoveryReadFailed);
  CRecoveryTarget target;
  if (!target.Create(savePath)) return handler(target.FailureText());
  auto progress = [&](uint64_t done) {
    if (handlerProgress) handlerProgress(dataSize, done);
  };
  progress(0);
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(kCopyReadBytes, dataSize)));
  const std::optional<std::string> failure = [&]() -> std::optional<std::string> {
    uint64_t written = 0;
    while (written < dataSize) {
      const size_t length = static_cast<size_t>(std::min<uint64_t>(kCopyReadBytes, dataSize - written));
      if (!reader.CopyBytes(origin + static_cast<int64_t>(written), chunk.data(), length)) return kRecoveryReadFailed;
      if (!target.WriteAt(chunk.data(), length, written)) return target.FailureText();
      written += length;
      if (written < dataSize) {
        progress(written);
        if (stopSave) return kRecoveryStopped;
      }
    }
    if (!target.Commit()) return target.FailureText();
    progress(dataSize);
    return std::nullopt;
  }();
  // Nothing of a failed save is left when its end is reported.
  target.Discard();
  handler(failure);
}
