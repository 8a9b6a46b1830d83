#pragma once
// What the preview client and the thumbnail client share: a connection to the scan service in
// a named role, reopened on the main queue after it is lost, and the routing of one request about
// one found file. Every request ends in its handler exactly once: with the service's answer, at
// once with nil values when it cannot be sent (no connection, no record, a deleted-file file
// without its volume's name, root or kind), or with nil values when the connection releases it
// unanswered (the service was lost meanwhile, or answered nothing at all and was ended), so no
// caller waits for ever. Only a loss after a request was sent ends it so: one made while an earlier
// loss is still being told goes out on a connection made anew and is answered. A request waits as
// long as its service lives, however long a read of a slow disk takes: whether it lives is asked
// once it has owed an answer for half the answer limit.
// A caller that tells these apart passes an `unanswered` handler: it then runs in place of the nil
// values whenever the service gave no answer (lost, ended, not connected), so a later request may
// try again; a file the service answered nothing for still ends in nil values. An image request
// may pass a `serviceEnded` handler too: it runs in place of `unanswered` when the request went out
// and its service ended (or was ended) before answering, so that a file which may be what ends
// the service is not asked again on its own. A service that cannot be started is tried again
// only after a wait that grows from kFirstStartWait, doubling, to kLongestStartWait; a request
// made meanwhile is not sent, and is unanswered.
//
// The service reads one connection's requests in turn, so a request never goes out behind one
// unanswered past the answer limit: the connection is set aside until its answers are in (or it
// is lost) and the next request opens a new one. A client that asks one thing at a time (the
// preview windows: a new window replaces the one before) sets aside a connection that owes any
// answer.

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
#include <vector>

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
// The device a request about the file reads: a carved file's own, else the volume's.
std::string DeviceReadFor(const NSFileData& file, const FileRequestVolume& volume);

// An image (data that decode as a picture) or a text; both nil on failure.
using FileImageHandler = std::function<void(std::optional<PreviewBytes> image, std::optional<std::string> text)>;
using FileDataHandler = std::function<void(std::optional<PreviewBytes> data)>;
// The service gave no answer.
using FileUnansweredHandler = std::function<void()>;

class FileRequestClient : public std::enable_shared_from_this<FileRequestClient> {
 public:
  enum class ImageKind { preview, thumbnail };

  // Connections set aside at once, at most: beyond them a request waits on the current one, so a
  // disk that stops answering cannot take every connection the service has room for.
  static constexpr size_t kSetAsideLimit = 3;
  static constexpr std::chrono::milliseconds kFirstStartWait{1000};
  static constexpr std::chrono::milliseconds kLongestStartWait{30000};

  // `oneAtATime`: a new request never waits behind an earlier one still owed.
  FileRequestClient(std::string roleName, std::string interruptionLog, bool oneAtATime = false);
  virtual ~FileRequestClient();
  FileRequestClient(const FileRequestClient&) = delete;
  FileRequestClient& operator=(const FileRequestClient&) = delete;

  // Opens or reopens the connection and names the role.
  void InitXPC();
  bool isConnected() const;

  void RequestImage(ImageKind kind, const NSFileDataPtr& file, const FileRequestVolume& volume,
                    FileImageHandler handler, FileUnansweredHandler unanswered = nullptr,
                    FileUnansweredHandler serviceEnded = nullptr);
  void RequestData(const NSFileDataPtr& file, const FileRequestVolume& volume, FileDataHandler handler,
                   FileUnansweredHandler unanswered = nullptr);
  // Replaces kServiceAnswerLimit.
  void setServiceAnswerLimit(std::chrono::milliseconds limit);
  std::chrono::milliseconds serviceAnswerLimit() const { return std::chrono::milliseconds(m_AnswerLimitMs.load()); }
  // Nobody waits for what was asked any longer (the window that asked has gone): the connections
  // that owe answers are closed, so the service stops their reads at the next piece, and their
  // requests end unanswered. The next request goes on a new connection.
  void CallOffOwed();

 private:
  // What the requests sent on one connection still owe; guarded by m_Mutex.
  struct LineDebt {
    int owed = 0;
    bool late = false;  // one of them has waited past the answer limit
  };
  struct Line {
    ScanServiceConnection service;
    std::shared_ptr<LineDebt> debt;
  };
  // A request's connection, and (when it is sent) the guard that marks it answered: held by the
  // request's reply callback, it does so when the callback goes.
  struct Sending {
    ScanServiceConnection service;
    std::shared_ptr<LineDebt> debt;
    std::shared_ptr<LastCopyGuard> owed;
  };
  // The connection a new request goes on: a fresh one in place of one that must not take it.
  // With `send`, the request is owed on it from the same step: a loss of the connection told
  // meanwhile then sees it (OnLost).
  Sending Connection(bool send);
  // With m_Mutex held: the current connection owes what a new request must not wait behind.
  bool MustSetAside() const;
  void OnLost(uint64_t generation, bool reopen);
  // With m_Mutex held: a request is sent on `line`, the service owes an answer. The check to post
  // when the service owed nothing before, else 0.
  uint64_t OweLocked(LineDebt& line);
  std::shared_ptr<LastCopyGuard> AnsweredGuard(const std::shared_ptr<LineDebt>& line);
  void Answered(const std::shared_ptr<LineDebt>& line);
  // Main thread: a request of `line` has waited past the answer limit.
  void Late(const std::shared_ptr<LineDebt>& line);
  // Marks `line` late once the answer limit has passed with the request still owed.
  void MarkLateAfterLimit(const std::shared_ptr<LineDebt>& line, std::function<bool()> stillOwed);
  // Main thread: whether the service has owed an answer long enough to be asked whether it lives.
  // Only the latest check posted (`check`) counts.
  void CheckAnswers(uint64_t check);
  // Main thread: the service of connection `generation` answered that question, or did not (it is
  // then ended).
  void OnLivenessAnswer(uint64_t generation, bool lives);
  void PostCheck(uint64_t check, std::chrono::milliseconds after);
  // The service answered a request: a later failure to start it waits from kFirstStartWait again.
  void Reached();

  const std::string m_RoleName;
  const std::string m_InterruptionLog;
  const bool m_OneAtATime;
  mutable std::mutex m_Mutex;  // guards the connections and their generation
  ScanServiceConnection m_Connection;
  std::shared_ptr<LineDebt> m_Debt = std::make_shared<LineDebt>();  // the current connection's
  // Connections whose requests came late or were replaced, kept until their answers are in.
  std::vector<Line> m_SetAside;
  uint64_t m_Generation = 0;
  bool m_Invalid = false;  // the service could not be reached: a request tries again from m_NextStart
  std::chrono::steady_clock::time_point m_NextStart;
  std::chrono::milliseconds m_StartWait{0};  // the wait after the last failed start
  // Requests sent and not answered, and since when the service owes an answer: the oldest
  // request's sending, or the last answer since.
  int m_Owed = 0;
  std::chrono::steady_clock::time_point m_OwedSince;
  uint64_t m_Check = 0;  // the latest check posted
  ServiceAnswerWatch m_Watch;
  std::atomic<int64_t> m_AnswerLimitMs{kServiceAnswerLimit.count()};
};
