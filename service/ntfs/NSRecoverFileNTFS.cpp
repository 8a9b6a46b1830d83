#include "NSRecoverFileNTFS.h"

#include <algorithm>

#include "CFileRecord.h"
#include "CNTFSVolume.h"
#include "RecoveryTarget.h"
#include "WideText.h"

namespace {

// Upper bound of the capacity reserved up front for an in-memory read; larger files grow.
constexpr uint64_t kReserveLimit = 64ull * 1024 * 1024;

// The volume, the record and its unnamed data stream of one found file.
struct LocatedFile {
  std::unique_ptr<CNTFSVolume> ownVolume;  // of a read; a save's is kept by its writer
  CNTFSVolume* volume = nullptr;
  std::unique_ptr<CFileRecord> record;
  const CAttrBase* stream = nullptr;
  uint64_t size = 0;
};

// False when the volume or the record cannot be read; `stream` stays null when the record
// has no unnamed data stream.
bool Locate(const NSDeletedFileModel& model, CNTFSVolume* volume, const NSRecoverFileNTFS& writer, LocatedFile& file) {
  if (volume == nullptr || !volume->IsVolumeOK()) return false;
  file.volume = volume;
  file.record = std::make_unique<CFileRecord>(file.volume);
  file.record->SetAttrMask(ntfs::kMaskData);
  bool parsed = file.record->ParseFileRecord(model.FileRecord);
  if (!parsed) {
    // Records of the formatted scan lie past the current MFT: read them from the MFT start.
    auto raw = writer.ReadFileRecordNTFS(*file.volume, model.FileRecord);
    parsed = raw && file.record->ParseFileRecord(model.FileRecord, raw.get());
  }
  if (!parsed || !file.record->ParseAttrs()) return false;
  file.stream = file.record->FindStream();
  if (file.stream) {
    file.size = file.stream->GetDataSize();
    // A size past the volume cannot be read back, nor a stream with a piece missing; refuse
    // them before anything is allocated or created.
    if (file.size > file.volume->GetVolumeSize() || !file.stream->MapsWholeData()) return false;
  }
  return true;
}

bool VolumeOpened(const CNTFSVolume& volume) { return volume.IsVolumeOK(); }

}  // namespace

NSRecoverFileNTFS::NSRecoverFileNTFS() = default;
NSRecoverFileNTFS::~NSRecoverFileNTFS() = default;

void NSRecoverFileNTFS::ReleaseVolume() { volume_.Release(); }

std::unique_ptr<uint8_t[]> NSRecoverFileNTFS::ReadFileRecordNTFS(const CNTFSVolume& volume, uint64_t index) const {
  return volume.ReadFileRecordNTFS(index);
}

std::optional<std::vector<uint8_t>> NSRecoverFileNTFS::GetData(const NSDeletedFileModel& record,
                                                               const std::string& bsdName, const std::string& rootDir,
                                                               uint64_t fileSize) const {
  if (bsdName.empty() || rootDir.empty()) return std::nullopt;
  LocatedFile file;
  file.ownVolume = std::make_unique<CNTFSVolume>(bsdName, getWStringFromString(rootDir));
  if (!Locate(record, file.ownVolume.get(), *this, file) || !file.stream || file.size == 0) return std::nullopt;

  std::vector<uint8_t> data;
  if (fileSize != 0) {
    uint64_t limit = std::min<uint64_t>(uint32_t(fileSize), file.size);
    data.resize(size_t(limit));
    size_t read = 0;
    if (!file.stream->ReadData(0, data.data(), data.size(), &read)) read = 0;
    data.resize(read);
    return data;
  }
  data.reserve(size_t(std::min(file.size, kReserveLimit)));
  for (uint64_t offset = 0; offset < file.size; offset += kChunkBytes) {
    size_t want = size_t(std::min<uint64_t>(kChunkBytes, file.size - offset));
    size_t at = data.size();
    data.resize(at + want);
    size_t read = 0;
    if (!file.stream->ReadData(offset, data.data() + at, want, &read) || read != want) return std::nullopt;
  }
  return data;
}

FileBytesAt NSRecoverFileNTFS::BytesAt(const NSDeletedFileModel& record, const std::string& bsdName,
                                       const std::string& rootDir) const {
  if (bsdName.empty() || rootDir.empty()) return {};
  auto file = std::make_shared<LocatedFile>();
  file->ownVolume = std::make_unique<CNTFSVolume>(bsdName, getWStringFromString(rootDir));
  if (!Locate(record, file->ownVolume.get(), *this, *file) || !file->stream || file->size == 0) return {};
  static_assert(kChunkBytes == kFileBlockBytes);
  return KeepingLastBlock(file->size, kChunkBytes, [file](uint64_t index, uint8_t* into) {
    const uint64_t offset = index * kChunkBytes;
    const size_t want = size_t(std::min<uint64_t>(kChunkBytes, file->size - offset));
    size_t read = 0;
    return file->stream->ReadData(offset, into, want, &read) && read == want;
  });
}

void NSRecoverFileNTFS::RecvoeryFile(const NSDeletedFileModel& record, const std::string& bsdName,
                                     const std::string& rootDir, uint64_t /*scanMode*/, const std::string& savePath,
                                     const RecoveryProgressHandler& handlerProgress, const RecoveryEndHandler& handler,
                                     const std::atomic<bool>& stop) {
  auto finish = [&](const std::optional<std::string>& failure) {
    if (handler) handler(failure);
  };
  if (bsdName.empty() || rootDir.empty()) return finish(kRecoveryNoInfo);

  // The source is located before the target exists, so a file that cannot be read leaves
  // no empty target behind, and a missing data stream is never an empty "recovered" file.
  LocatedFile file;
  CNTFSVolume* volume = volume_.Open(bsdName, rootDir, VolumeOpened);
  if (!Locate(record, volume, *this, file) || !file.stream) return finish(kRecoveryReadFailed);

  CRecoveryTarget target;
  if (!target.Create(savePath)) return finish(target.FailureText());

  std::vector<uint8_t> chunk(kChunkBytes);
  const std::optional<std::string> failure = [&]() -> std::optional<std::string> {
    for (uint64_t offset = 0; offset < file.size; offset += kChunkBytes) {
      if (stop) return kRecoveryStopped;
      size_t want = size_t(std::min<uint64_t>(kChunkBytes, file.size - offset));
      size_t read = 0;
      if (!file.stream->ReadData(offset, chunk.data(), want, &read) || read != want) return kRecoveryReadFailed;
      if (!target.WriteAt(chunk.data(), read, offset)) return target.FailureText();
      if (handlerProgress) handlerProgress(file.size, offset + read);
    }
    if (!target.Commit()) return target.FailureText();
    return std::nullopt;
  }();
  // Nothing of a failed save is left when its end is reported.
  target.Discard();
  finish(failure);
}
