#pragma once
// What the application shows of one found file: its whole data, and a preview that is image
// data or a text. Files of the volume scans are read through the recovery writers' readers,
// carved files through the raw device reader; the preview is chosen by the extension, and
// archive lists, drawings, MP3 covers and RTF text come from the deep scan's handlers. Runs on
// the caller's thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NSDeepScanFileModel.h"
#include "NSDeletedFileModel.h"
#include "NSFilePreviewFormat.h"

class CDiskMappingPointer;
class NSFileRecovery;

using FilePreviewImage = std::optional<std::vector<uint8_t>>;
using FilePreviewText = std::optional<std::string>;
// At most one of the two is set.
using FilePreviewHandler = std::function<void(FilePreviewImage image, FilePreviewText text)>;

class NSFilePreview {
 public:
  // Whole-file data never grows past what one reply can carry.
  static const uint64_t kMaxWholeFileBytes;

  NSFilePreview();
  ~NSFilePreview();
  NSFilePreview(const NSFilePreview&) = delete;
  NSFilePreview& operator=(const NSFilePreview&) = delete;

  // nullopt: kind without a reader, a size larger than the device, or a failed read.
  std::optional<std::vector<uint8_t>> GetDeleteFileData(const NSDeletedFileModel& model, const std::string& bsdName,
                                                        const std::string& rootDir, const std::string& kind,
                                                        const std::string& volumeType, uint64_t scanMode);
  // The preview through `handler`; false, with the handler not called, when the picture's reader
  // could not run now (busy: no place for it, no descriptors, no program): nothing is said of the
  // file, and the client is to ask again.
  [[nodiscard]] bool GetDeleteFilePreview(const NSDeletedFileModel& model, const std::string& bsdName,
                                          const std::string& rootDir, const std::string& kind,
                                          const std::string& volumeType, uint64_t scanMode,
                                          const FilePreviewHandler& handler);
  std::optional<std::vector<uint8_t>> GetDeepFileData(const NSDeepScanFileModel& model);
  [[nodiscard]] bool GetDeepFilePreview(const NSDeepScanFileModel& model, const FilePreviewHandler& handler);

  // `dataSize` bytes from the reader's current byte, read a mebibyte at most at a time; nullopt
  // when they run past the device, a read fails, or `stop` is set between two reads.
  static std::optional<std::vector<uint8_t>> GetFileData(CDiskMappingPointer& reader, uint64_t dataSize,
                                                         const std::atomic<bool>* stop = nullptr);
  // The preview by extension (with its dot, any case). A picture is the data themselves, moved
  // into the handler: a file of a gigabyte is held once.
  void GetPreviewData(std::vector<uint8_t> data, const std::string& extName, const FilePreviewHandler& handler) const;
  // From the last "." on, in lower case; the whole name when it has none.
  static std::string Suffix(const std::string& fileName);

  // Extractors over the whole file's data.
  static FilePreviewImage GetCADPreviewData(const std::vector<uint8_t>& data);
  static FilePreviewImage GetMp3PreviewData(const std::vector<uint8_t>& data);
  static FilePreviewText GetCabPreviewData(const std::vector<uint8_t>& data);
  static FilePreviewText GetRarPreviewData(const std::vector<uint8_t>& data);
  static FilePreviewText GetISOPreviewData(const std::vector<uint8_t>& data);
  static FilePreviewText GetZipPreviewData(const std::vector<uint8_t>& data, const std::string& suff);
  static FilePreviewText GetRTFPreview(const std::vector<uint8_t>& data);
  static FilePreviewText GetTextPrviewImage(const std::vector<uint8_t>& data);

  // Whether the preview of a file of this extension (with its dot, any case) is its own bytes as
  // a picture: such a file is judged in a reader first; one drawn is answered with its bytes to
  // where its data end, one too large with its header only, anything else with nothing.
  bool SentAsPicture(const std::string& extName) const;

  // Set once nobody waits for the answers any longer: a carved file's read stops at its next piece.
  void SetStop(const std::atomic<bool>* stop) { m_Stop = stop; }

  NSFilePreviewFormat FilePreviewFormat;
  // Only their file readers are used here.
  std::unique_ptr<NSFileRecovery> FileRecovery;

 private:
  // A volume's picture, judged by a reader: its bytes to where its data end, its header, or nothing.
  bool GetDeletePicture(const NSDeletedFileModel& model, const std::string& bsdName, const std::string& rootDir,
                        const std::string& kind, const std::string& volumeType, uint64_t scanMode,
                        const FilePreviewHandler& handler);
  // The first `bytes` bytes of a volume's file (at most its size).
  std::optional<std::vector<uint8_t>> ReadDeletedFile(const NSDeletedFileModel& model, const std::string& bsdName,
                                                      const std::string& rootDir, const std::string& kind,
                                                      const std::string& volumeType, uint64_t scanMode, uint64_t bytes);
  // A reader at a carved file's start; null for a record that names no device or does not open.
  static std::unique_ptr<CDiskMappingPointer> OpenDeepFile(const NSDeepScanFileModel& model);
  // A found picture of `size` bytes judged in a reader through `readBlock` (blocks of
  // kFileBlockBytes) and answered: its bytes to where its data end, or its header, from what the
  // judgement read and the rest read once; or nothing. False when its reader could not run now.
  bool AnswerFoundPicture(uint64_t size, std::function<bool(uint64_t index, uint8_t* into)> readBlock,
                          const FilePreviewHandler& handler);

  const std::atomic<bool>* m_Stop = nullptr;
};
