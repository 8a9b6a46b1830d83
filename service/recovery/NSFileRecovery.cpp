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
  {
    const uint64_t start = model.Base + model.Offset;
    // The record comes from the client: it names a device of the device folder, never a path.
    if (ResolveDevicePath(model.VolumeName) && start >= model.Base && start <= static_cast<uint64_t>(INT64_MAX)) {
      CDiskMappingPointer reader(model.VolumeName, static_cast<int64_t>(start), 0, 0,
                                 static_cast<int64_t>(model.ReadBlockSize), static_cast<uint32_t>(model.ScanBlockSize));
      if (reader.m_ErrorCode == 0) {
        WriteFileData(reader, model.FileSize, savePath, stop, handlerProgress,
                      [&failure](const std::optional<std::string>& text) { failure = text; });
      }
    }
  }
  // The reader is gone before the save is reported as ended.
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
}

void NSFileRecovery::WriteFileData(CDiskMappingPointer& reader, uint64_t dataSize, const std::string& savePath,
                                   const std::atomic<bool>& stopSave, const RecoveryProgressHandler& handlerProgress,
                                   const RecoveryEndHandler& handler) {
  // The file starts at the reader's current byte, wherever that lies in its window: copy
  // by device offsets so the range is exact whatever the window's alignment.
  const int64_t origin = reader.m_Base + reader.m_Pos;
  const uint64_t window = static_cast<uint64_t>(std::max<int64_t>(reader.m_ReadBlockBytes, 1));
  // A range past the device's end is refused before the target exists.
  if (!reader.HoldsRange(origin, dataSize)) return handler(kRecoveryReadFailed);
  CRecoveryTarget target;
  if (!target.Create(savePath)) return handler(target.FailureText());
  auto progress = [&](uint64_t done) {
    if (handlerProgress) handlerProgress(dataSize, done);
  };
  progress(0);
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(window, dataSize)));
  const std::optional<std::string> failure = [&]() -> std::optional<std::string> {
    uint64_t written = 0;
    while (written < dataSize) {
      const size_t length = static_cast<size_t>(std::min<uint64_t>(window, dataSize - written));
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
