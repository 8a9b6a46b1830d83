/*
 * Answers preview requests for deleted files, read through the file system's recovery reader, and
 * for deep-scan files, read straight from a device range. The extension picks the path: a picture
 * is judged first and sent only as far as needed, while another file is read whole and passed to
 * GetPreviewData, which sends its bytes or runs a handler. Sizes are checked against the device
 * before memory is taken for them. The preview methods return true once the handler has been
 * called, with nothing if need be; false means it was not called and the client may ask again.
 */
#include "NSFilePreview.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "CDiskMappingPointer.h"
#include "HandlerPreview.h"
#include "NSFileRecovery.h"
#include "NSRecoverFileExFAT.h"
#include "NSRecoverFileFAT16.h"
#include "NSRecoverFileFAT32.h"
#include "NSRecoverFileNTFS.h"
#include "FileBytesAt.h"
#include "FoundPicture.h"
#include "FoundPictureBytes.h"
#include "FoundPictureJudge.h"
#include "PreviewText.h"
#include "RawDevice.h"
#include "ServiceLog.h"
#include "XPCFrame.h"

namespace {

// Size of the buffer lent for RTF text, and so the most bytes of it that are searched for the
// text's end.
constexpr size_t kRtfPreviewBytes = 4096;

// The size of the device behind a BSD name; nullopt when it does not open.
std::optional<uint64_t> DeviceBytes(const std::string& bsdName) {
  const int fd = OpenDeviceByName(bsdName);
  if (fd < 0) return std::nullopt;
  const std::optional<DeviceGeometry> geometry = QueryDeviceGeometry(fd);
  ::close(fd);
  // A negative size would turn into a huge one in the cast below, and every record would then seem
  // to fit the device.
  if (!geometry || geometry->size < 0) return std::nullopt;
  return static_cast<uint64_t>(geometry->size);
}

// The handler called with the image (or nothing): the request is answered.
bool Answered(const FilePreviewHandler& handler, FilePreviewImage image = std::nullopt) {
  // With the default image the handler gets two empty values, which is how a request without a
  // preview is answered. The fixed true lets a caller answer and return in one statement.
  handler(std::move(image), std::nullopt);
  return true;
}

std::string Lower(std::string text) {
  // The character is taken as unsigned because std::tolower is undefined for negative values,
  // which bytes of a non-ASCII name can be where char is signed.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

// Room left in a frame for the reply's own fields.
const uint64_t NSFilePreview::kMaxWholeFileBytes = kXPCMaxFrameSize - 65536;

NSFilePreview::NSFilePreview() : FileRecovery(std::make_unique<NSFileRecovery>()) {}
NSFilePreview::~NSFilePreview() = default;

std::optional<std::vector<uint8_t>> NSFilePreview::GetDeleteFileData(const NSDeletedFileModel& model,
                                                                     const std::string& bsdName,
                                                                     const std::string& rootDir,
                                                                     const std::string& kind,
                                                                     const std::string& volumeType, uint64_t scanMode) {
  // Asks for the whole file, so one larger than a reply can hold gives nullopt rather than a cut
  // copy.
  return ReadDeletedFile(model, bsdName, rootDir, kind, volumeType, scanMode, model.FileSize);
}

std::optional<std::vector<uint8_t>> NSFilePreview::ReadDeletedFile(const NSDeletedFileModel& model,
                                                                   const std::string& bsdName,
                                                                   const std::string& rootDir, const std::string& kind,
                                                                   const std::string& volumeType, uint64_t scanMode,
                                                                   uint64_t bytes) {
  // A record is outside input: its size must fit the device (and a reply) before any reader
  // gathers that much into memory.
  const uint64_t size = model.FileSize;
  const std::optional<uint64_t> device = DeviceBytes(bsdName);
  // The record's size is held against the device even when fewer bytes are asked for. With a size
  // of 100, asking for 101 or for 0 is refused.
  if (!device || size > *device || bytes > size || bytes > kMaxWholeFileBytes || bytes == 0) return std::nullopt;
  if (kind == "exfat") return FileRecovery->RecoverFileExFAT->GetData(model, bsdName, rootDir, scanMode, bytes);
  if (kind == "msdos" && volumeType == "MS-DOS (FAT32)") {
    return FileRecovery->RecoverFileFAT32->GetData(model, bsdName, rootDir, scanMode, bytes);
  }
  // Reached by each msdos volume whose type is not exactly the FAT32 string above, so that test
  // has to come first.
  if (kind == "msdos") return FileRecovery->RecoverFileFAT16->GetData(model, bsdName, rootDir, scanMode, bytes);
  if (kind == "ntfs") return FileRecovery->RecoverFileNTFS->GetData(model, bsdName, rootDir, bytes);
  return std::nullopt;
}

bool NSFilePreview::GetDeleteFilePreview(const NSDeletedFileModel& model, const std::string& bsdName,
                                         const std::string& rootDir, const std::string& kind,
                                         const std::string& volumeType, uint64_t scanMode,
                                         const FilePreviewHandler& handler) {
  const std::string ext = Suffix(model.FileName);
  // Pictures leave here before anything is read, since only this way can a file larger than one
  // reply still be shown in part. It is also the only way that can return false.
  if (SentAsPicture(ext)) return GetDeletePicture(model, bsdName, rootDir, kind, volumeType, scanMode, handler);
  std::optional<std::vector<uint8_t>> data = GetDeleteFileData(model, bsdName, rootDir, kind, volumeType, scanMode);
  if (!data) return Answered(handler);
  GetPreviewData(std::move(*data), ext, handler);
  return true;
}

bool NSFilePreview::GetDeletePicture(const NSDeletedFileModel& model, const std::string& bsdName,
                                     const std::string& rootDir, const std::string& kind, const std::string& volumeType,
                                     uint64_t scanMode, const FilePreviewHandler& handler) {
  const std::optional<uint64_t> device = DeviceBytes(bsdName);
  // Only the device bounds the size here, not kMaxWholeFileBytes: what must fit a reply is the
  // part sent, and that is known only after the judgement.
  if (!device || model.FileSize > *device || model.FileSize == 0) return Answered(handler);
  // The file is read at offsets, its header wherever it lies, on the volume opened once.
  FileBytesAt at;
  if (kind == "exfat")
    at = FileRecovery->RecoverFileExFAT->BytesAt(model, bsdName, rootDir, scanMode);
  else if (kind == "msdos" && volumeType == "MS-DOS (FAT32)")
    at = FileRecovery->RecoverFileFAT32->BytesAt(model, bsdName, rootDir, scanMode);
  else if (kind == "msdos")
    at = FileRecovery->RecoverFileFAT16->BytesAt(model, bsdName, rootDir, scanMode);
  else if (kind == "ntfs")
    at = FileRecovery->RecoverFileNTFS->BytesAt(model, bsdName, rootDir);
  // Still empty when the kind matched none of the branches, or when the reader gave nothing to
  // read with.
  if (!at) return Answered(handler);
  const uint64_t size = model.FileSize;
  // The block reader holds `at` by reference. That works because AnswerFoundPicture uses it only
  // during this call and keeps nothing of it afterwards.
  return AnswerFoundPicture(
      size,
      [&at, size](uint64_t index, uint8_t* into) {
        const uint64_t offset = index * kFileBlockBytes;
        // The last block is short and one past the end has no bytes. With blocks of 4096 and a
        // size of 10000, block 2 starts at 8192 and asks for 1808, while block 3 counts 0 and
        // fails.
        const uint64_t count = offset < size ? std::min(kFileBlockBytes, size - offset) : 0;
        // A read that returns fewer bytes than asked counts as failed, so a partly filled block is
        // never taken for a whole one.
        return count > 0 && at(offset, into, count) == count;
      },
      handler);
}

// Both picture paths end here; they differ only in how `readBlock` fetches a block. The judgement
// pulls blocks through `bytes`, its answer becomes a count from the start, and the same object
// then gives up those bytes.
bool NSFilePreview::AnswerFoundPicture(uint64_t size, std::function<bool(uint64_t index, uint8_t* into)> readBlock,
                                       const FilePreviewHandler& handler) {
  FoundPictureBytes bytes(size, kFileBlockBytes, kMaxWholeFileBytes, std::move(readBlock));
  const PictureToSend send = PartToSend(ServiceFoundPictureJudge()(bytes.Reader(), size, kFileBlockBytes), size);
  // The handler must stay uncalled here: an empty answer would tell the client that the picture
  // has no preview, when its reader merely could not run.
  if (send.part == PictureToSend::Part::busy) return false;
  // A part too large for one reply is answered with nothing rather than cut.
  if (send.part == PictureToSend::Part::nothing || send.bytes > kMaxWholeFileBytes) return Answered(handler);
  // Only as far as its data end (or its header), the bytes the judgement read not read again.
  return Answered(handler, bytes.TakeStart(send.bytes, m_Stop));
}

std::unique_ptr<CDiskMappingPointer> NSFilePreview::OpenDeepFile(const NSDeepScanFileModel& model) {
  // The record comes from the client: it names a device of the device folder, never a path.
  if (!ResolveDevicePath(model.VolumeName)) return nullptr;
  const uint64_t start = model.Base + model.Offset;
  // An unsigned sum that wraps comes out below its first term: a Base of 2^64 - 512 with an Offset
  // of 1024 gives 512 and is refused. The INT64_MAX tests keep the signed casts below from turning
  // negative.
  if (start < model.Base || start > static_cast<uint64_t>(INT64_MAX) || model.ReadBlockSize > INT64_MAX) {
    return nullptr;
  }
  auto reader = std::make_unique<CDiskMappingPointer>(model.VolumeName, static_cast<int64_t>(start), 0, 0,
                                                      static_cast<int64_t>(model.ReadBlockSize),
                                                      static_cast<uint32_t>(model.ScanBlockSize));
  // The constructor reports a failed open only through this code, so it is checked before the
  // reader is given out; callers need only test for null.
  if (reader->m_ErrorCode != 0) {
    ServiceLog("【日志】深度扫描文件，磁盘打开失败[VolumeName:%s]", model.VolumeName.c_str());
    return nullptr;
  }
  return reader;
}

std::optional<std::vector<uint8_t>> NSFilePreview::GetDeepFileData(const NSDeepScanFileModel& model) {
  const std::unique_ptr<CDiskMappingPointer> reader = OpenDeepFile(model);
  if (!reader) return std::nullopt;
  return GetFileData(*reader, model.FileSize, m_Stop);
}

std::optional<std::vector<uint8_t>> NSFilePreview::GetFileData(CDiskMappingPointer& reader, uint64_t dataSize,
                                                               const std::atomic<bool>* stop) {
  // The file starts at the reader's base plus its position. Reads below name their offset from
  // this origin.
  const int64_t origin = reader.m_Base + reader.m_Pos;
  // Checked before anything is allocated: a size the device cannot hold is not read.
  if (dataSize > kMaxWholeFileBytes || !reader.HoldsRange(origin, dataSize)) return std::nullopt;
  // Pieces a slow disk hands back in seconds: a read nobody waits for any longer stops soon.
  constexpr uint64_t kPiece = uint64_t{1} << 20;
  // A block size of zero or less becomes 1, so that the loop always advances, and one of 4 MiB is
  // cut to 1 MiB. At 1 MiB a piece, a file of 2.5 MiB takes three reads, the last of 0.5 MiB.
  const uint64_t piece =
      std::clamp<uint64_t>(static_cast<uint64_t>(std::max<int64_t>(reader.m_ReadBlockBytes, 1)), 1, kPiece);
  std::vector<uint8_t> data(static_cast<size_t>(dataSize));
  for (uint64_t done = 0; done < dataSize;) {
    // Tested before each piece, so a stop set during a read takes effect when that read returns.
    // What was gathered is dropped, as it is when a read fails.
    if (stop != nullptr && stop->load()) return std::nullopt;
    const size_t length = static_cast<size_t>(std::min(piece, dataSize - done));
    if (!reader.CopyBytes(origin + static_cast<int64_t>(done), data.data() + done, length)) return std::nullopt;
    done += length;
  }
  return data;
}

bool NSFilePreview::GetDeepFilePreview(const NSDeepScanFileModel& model, const FilePreviewHandler& handler) {
  // The record's extension carries no dot, while the tests it goes to compare with one.
  const std::string ext = "." + Lower(model.Extname);
  // One open of the device serves the judgement and the file's read.
  const std::unique_ptr<CDiskMappingPointer> reader = OpenDeepFile(model);
  if (!reader) return Answered(handler);
  if (!SentAsPicture(ext)) {
    std::optional<std::vector<uint8_t>> data = GetFileData(*reader, model.FileSize, m_Stop);
    if (!data) return Answered(handler);
    GetPreviewData(std::move(*data), "." + model.Extname, handler);
    return true;
  }
  const int64_t origin = reader->m_Base + reader->m_Pos;
  // Only the bytes of a file the device holds are read, at offsets within the file, a block at a
  // time as a volume's file is.
  if (!reader->HoldsRange(origin, model.FileSize)) return Answered(handler);
  const uint64_t size = model.FileSize;
  return AnswerFoundPicture(
      size,
      [&reader, origin, size](uint64_t index, uint8_t* into) {
        const uint64_t at = index * kFileBlockBytes;
        // Must come before the subtraction below, which would wrap to a huge count for a block
        // past the end.
        if (at >= size) return false;
        const uint64_t count = std::min(kFileBlockBytes, size - at);
        return reader->CopyBytes(origin + static_cast<int64_t>(at), into, static_cast<size_t>(count));
      },
      handler);
}

bool NSFilePreview::SentAsPicture(const std::string& extName) const {
  const std::string ext = Lower(extName);
  // A .nef counts as a picture whatever the format list says, and a .dwg never does, because its
  // preview is made by a handler from the whole file.
  return ext == ".nef" || (ext != ".dwg" && FilePreviewFormat.isPreviewImage(ext));
}

// Calls the handler once on every branch, with an image as the first value or text as the second,
// never both. Extensions are lowered here again, so callers may pass them in any case.
void NSFilePreview::GetPreviewData(std::vector<uint8_t> data, const std::string& extName,
                                   const FilePreviewHandler& handler) const {
  const std::string ext = Lower(extName);
  if (ext == ".nef") return handler(std::move(data), std::nullopt);
  // Tested before the image list, so that a drawing goes through its handler even if the list
  // names .dwg; otherwise its raw bytes would be sent.
  if (ext == ".dwg") return handler(GetCADPreviewData(data), std::nullopt);
  if (ext == ".mp3") return handler(GetMp3PreviewData(data), std::nullopt);
  if (FilePreviewFormat.isPreviewImage(ext)) return handler(std::move(data), std::nullopt);
  if (ext == ".cab") return handler(std::nullopt, GetCabPreviewData(data));
  if (ext == ".rar") return handler(std::nullopt, GetRarPreviewData(data));
  if (ext == ".zip" || ext == ".jar") return handler(std::nullopt, GetZipPreviewData(data, ext));
  if (ext == ".iso") return handler(std::nullopt, GetISOPreviewData(data));
  if (ext == ".rtf") return handler(std::nullopt, GetRTFPreview(data));
  if (FilePreviewFormat.isPreviewText(ext)) return handler(std::nullopt, GetTextPrviewImage(data));
  // An extension that no branch knows is still answered, with nothing, so the request does not
  // stay open.
  handler(std::nullopt, std::nullopt);
}

std::string NSFilePreview::Suffix(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  // The last dot counts and stays in the result: "a.tar.GZ" gives ".gz". A name without a dot
  // comes back whole in lower case, so "README" gives "readme".
  return Lower(dot == std::string::npos ? fileName : fileName.substr(dot));
}

FilePreviewImage NSFilePreview::GetCADPreviewData(const std::vector<uint8_t>& data) {
  return HandlerPreviewBytes("CFileCADSupport", data);
}

// What the handler hands out for an .mp3 travels as an image, not as text.
FilePreviewImage NSFilePreview::GetMp3PreviewData(const std::vector<uint8_t>& data) {
  return HandlerPreviewBytes("CFileMP3Support", data);
}

FilePreviewText NSFilePreview::GetCabPreviewData(const std::vector<uint8_t>& data) {
  return HandlerPreviewText("CFileCabSupport", data);
}

FilePreviewText NSFilePreview::GetRarPreviewData(const std::vector<uint8_t>& data) {
  return HandlerPreviewText("CFileRarSupport", data);
}

FilePreviewText NSFilePreview::GetISOPreviewData(const std::vector<uint8_t>& data) {
  return HandlerPreviewText("CFileISOSupport", data);
}

FilePreviewText NSFilePreview::GetZipPreviewData(const std::vector<uint8_t>& data, const std::string& suff) {
  // The suffix is passed on because .zip and .jar share this handler, which otherwise could not
  // tell from its extension field which one it was given.
  return HandlerPreviewText("CFileZipSupport", data, suff);
}

FilePreviewText NSFilePreview::GetRTFPreview(const std::vector<uint8_t>& data) {
  // The buffer starts with "rtf" when the handler gets it, and the text returned ends at the first
  // NUL or at the buffer's size.
  return HandlerPreviewIntoBuffer("CFileTextSupport", data, "rtf", kRtfPreviewBytes);
}

// Plain text needs no handler class, so it does not depend on the handler table.
FilePreviewText NSFilePreview::GetTextPrviewImage(const std::vector<uint8_t>& data) { return TextFilePreview(data); }
