#pragma once
// What the preview client and the thumbnail client share: a connection to the scan service in
// a named role, reopened on the main queue after it is lost, and the routing of one request about
// one found file. Every request ends in its handler exactly once: with the service's answer, at
// once with nil values when it cannot be sent (no connection, no record, a deleted-file file
// without its volume's name, root or kind), with nil values when it is not answered within the
// answer limit (the request is given up; a slow but live service goes on, and its late answer is
// dropped), or with nil values when the connection releases it unanswered (the service was lost
// meanwhile, or answered nothing at all and was ended), so no caller waits for ever.

#include "NSFileData.h"
#include "PreviewImageCodec.h"
#include "ScanServiceConnection.h"
#include "ServiceAnswerWatch.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The volume a deleted-file file lies on, as the caller's disk model names it.
struct FileRequestVolume {
  std::string bsdName;
  std::string rootDir;
  std::string kind;
  std::string volumeType;
  int64_t scanMode = 0;  // the file's own scan mode (1 deleted, 2 formatted, 6 carved)
};

class LastCopyGuard;
class NSDiskModel;
// The volume texts of a disk model (all empty without one) with the file's scan mode.
FileRequestVolume VolumeOf(const NSDiskModel* disk, int64_t scanMode);

// An image (data that decode as a picture) or a text; both nil on failure.
using FileImageHandler = std::function<void(std::optional<PreviewBytes> image, std::optional<std::string> text)>;
using FileDataHandler = std::function<void(std::optional<PreviewBytes> data)>;

class FileRequestClient : public std::enable_shared_from_this<FileRequestClient> {
 public:
  enum class ImageKind { preview, thumbnail };

  FileRequestClient(std::string roleName, std::string interruptionLog);
  virtual ~FileRequestClient();
  FileRequestClient(const FileRequestClient&) = delete;
  FileRequestClient& operator=(const FileRequestClient&) = delete;

  // Opens or reopens the connection and names the role.
  void InitXPC();
  bool isConnected() const;

  void RequestImage(ImageKind kind, const NSFileDataPtr& file, const FileRequestVolume& volume,
                    FileImageHandler handler);
  void RequestData(const NSFileDataPtr& file, const FileRequestVolume& volume, FileDataHandler handler);
  // Replaces kServiceAnswerLimit.
  void setServiceAnswerLimit(std::chrono::milliseconds limit);

 private:
  ScanServiceConnection Connection();
  void OnLost(uint64_t generation, bool reopen);
  // A request is sent: the service owes an answer. Held by the request's reply callback, the
  // returned guard marks it answered when the callback goes.
  std::shared_ptr<LastCopyGuard> Owe();
  void Answered();
  // Main thread: whether the service has owed an answer long enough to be asked whether it lives.
  // Only the latest check posted (`check`) counts.
  void CheckAnswers(uint64_t check);
  // Main thread: the service of connection `generation` answered that question, or did not (it is
  // then ended).
  void OnLivenessAnswer(uint64_t generation, bool lives);
  void PostCheck(uint64_t check, std::chrono::milliseconds after);

  const std::string m_RoleName;
  const std::string m_InterruptionLog;
  mutable std::mutex m_Mutex;  // guards the connection and its generation
  ScanServiceConnection m_Connection;
  uint64_t m_Generation = 0;
  bool m_Invalid = false;  // the service could not be reached: the next request tries again
  // Requests sent and not answered, and since when the service owes an answer: the oldest
  // request's sending, or the last answer since.
  int m_Owed = 0;
  std::chrono::steady_clock::time_point m_OwedSince;
  uint64_t m_Check = 0;  // the latest check posted
  ServiceAnswerWatch m_Watch;
  std::atomic<int64_t> m_AnswerLimitMs{kServiceAnswerLimit.count()};
};
