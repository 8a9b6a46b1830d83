#pragma once

#include "NSXPCConnection.h"
#include "NSXPCReply.h"
#include "XPCTypedCall.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The interface between the application and the scan service.

inline constexpr const char* kSovrenDiskScanServiceName = "qorv.com.MirendaleDiskScan";

// Reply callbacks. A nil text or block arrives as an empty optional.
using SovrenProgressReply = std::function<void(int64_t done, int64_t all)>;
using SovrenScanStateReply = std::function<void(bool complete, std::optional<std::string> failure)>;
using SovrenBatchReply = std::function<void(std::string batch)>;
using SovrenImageReply = std::function<void(std::optional<std::vector<uint8_t>> image, std::optional<std::string> text)>;
using SovrenDataReply = std::function<void(std::optional<std::vector<uint8_t>> data)>;
using SovrenSaveStateReply =
    std::function<void(uint64_t total, uint64_t done, std::optional<std::string> failure, bool finished)>;
using SovrenSilenceReply = std::function<void(uint64_t milliseconds)>;

// Every request, in protocol order (numbered from 1 on the wire). The interface, the client
// proxy and the service-side dispatcher are all generated from this one list.
//
// Saves: a connection's saves are written one after another in the order asked. SaveFileHandler
// answers the state of the save being written (or next in line), unfinished, and once none is
// left the end of the last one. The ...WithEnd saves answer once, when their file has ended
// (finished, with the failure or nil), so a client learns the end without polling and may keep
// several saves in flight. SaveStop ends every save asked for so far on the connection as
// stopped (kRecoveryStopped), removing the unfinished file.
//
// ScanDiskSilence answers how long a read of the current scan's device has waited with nothing
// back from the device (0 while none waits), so the client can tell a disk that stopped answering
// from a slow one. DeviceSilence answers the same for a device of the device folder named by the
// client (a preview's), asked on a connection of its own while the preview's request waits.
//
// SaveOwner names the user (and the user's primary group) whose rights the connection's later
// saves write with: a root application acting for that user asks it; root (0) writes with the
// service's own rights again. It belongs to one socket, and a connection may open a new one unseen
// after a loss: the ...For saves carry their owner themselves (uid 0: the service's own rights),
// whatever SaveOwner said, and answer as the ...WithEnd saves do (an empty reply: polled).
//
// The ...InFolder saves are the ...For saves with the device and inode of the folder the file goes
// into, as the client saw it when it sent the save: the service opens the folder by the path and
// refuses the save (kRecoveryFolderReplaced) when what it opened is another folder, so a save in
// line never follows a path that was moved or exchanged for a link meanwhile. The application
// sends only these; the saves without a folder (SaveDeleteScanFile, SaveDeepScanFile, their
// ...WithEnd and ...For forms, and SaveOwner) are kept for clients of older versions, which the
// service still answers as before: requests are only ever added.
#define SOVREN_DISK_SCAN_PROTOCOL(OP)                                                                     \
  OP(XPCTypeName, void(const std::string& roleName, bool isSaveLog))                                     \
  OP(DeleteScan, void(const std::string& bsdName, const std::string& rootDir, const std::string& kind,   \
                      const std::string& volumeType, const std::string& scanFileType))                   \
  OP(DeepScan, void(const std::string& bsdName, int64_t readBlockSize, int64_t scanBlockSize,            \
                    const std::string& scanFileType, uint64_t startPoint, uint64_t offsetPoint,          \
                    uint64_t endPoint))                                                                  \
  OP(FormatScan, void(const std::string& bsdName, const std::string& rootDir, const std::string& kind,   \
                      const std::string& volumeType, const std::string& scanFileType))                   \
  OP(ScanStop, void())                                                                                   \
  OP(ScanPause, void())                                                                                  \
  OP(ResumeScan, void())                                                                                 \
  OP(ScanProgress, void(SovrenProgressReply reply))                                                      \
  OP(handlerScanState, void(SovrenScanStateReply reply))                                                 \
  OP(handlerScanDeleteFile, void(SovrenBatchReply reply))                                                \
  OP(handlerScanDeepFile, void(SovrenBatchReply reply))                                                  \
  OP(DeleteScanFileThumbnai, void(const std::string& record, const std::string& bsdName,                 \
                                  const std::string& rootDir, const std::string& kind,                   \
                                  const std::string& volumeType, uint64_t scanMode,                      \
                                  SovrenImageReply handler))                                             \
  OP(DeepScanFileThumbnai, void(const std::string& record, const std::string& fileName,                  \
                                SovrenImageReply handler))                                               \
  OP(DeleteScanFilePreview, void(const std::string& record, const std::string& bsdName,                  \
                                 const std::string& rootDir, const std::string& kind,                    \
                                 const std::string& volumeType, uint64_t scanMode,                       \
                                 SovrenImageReply handler))                                              \
  OP(DeleteScanFileData, void(const std::string& record, const std::string& bsdName,                     \
                              const std::string& rootDir, const std::string& kind,                       \
                              const std::string& volumeType, uint64_t scanMode, SovrenDataReply handler)) \
  OP(DeepScanFilePreview, void(const std::string& record, SovrenImageReply handler))                     \
  OP(DeepScanFileData, void(const std::string& record, SovrenDataReply handler))                         \
  OP(SaveDeleteScanFile, void(const std::string& record, const std::string& savePath,                    \
                              const std::string& bsdName, const std::string& rootDir,                    \
                              const std::string& kind, const std::string& volumeType, uint64_t scanMode)) \
  OP(SaveDeepScanFile, void(const std::string& record, const std::string& savePath))                     \
  OP(SaveFileHandler, void(SovrenSaveStateReply reply))                                                  \
  OP(SaveDeleteScanFileWithEnd, void(const std::string& record, const std::string& savePath,             \
                                     const std::string& bsdName, const std::string& rootDir,             \
                                     const std::string& kind, const std::string& volumeType,             \
                                     uint64_t scanMode, SovrenSaveStateReply reply))                     \
  OP(SaveDeepScanFileWithEnd, void(const std::string& record, const std::string& savePath,               \
                                   SovrenSaveStateReply reply))                                          \
  OP(SaveStop, void())                                                                                   \
  OP(ScanDiskSilence, void(SovrenSilenceReply reply))                                                   \
  OP(SaveOwner, void(uint64_t uid, uint64_t gid))                                                       \
  OP(SaveDeleteScanFileFor, void(const std::string& record, const std::string& savePath,                 \
                                 const std::string& bsdName, const std::string& rootDir,                 \
                                 const std::string& kind, const std::string& volumeType,                 \
                                 uint64_t scanMode, uint64_t uid, uint64_t gid,                          \
                                 SovrenSaveStateReply reply))                                            \
  OP(SaveDeepScanFileFor, void(const std::string& record, const std::string& savePath, uint64_t uid,     \
                               uint64_t gid, SovrenSaveStateReply reply))                                \
  OP(DeviceSilence, void(const std::string& bsdName, SovrenSilenceReply reply))                         \
  OP(SaveDeleteScanFileInFolder, void(const std::string& record, const std::string& savePath,            \
                                      const std::string& bsdName, const std::string& rootDir,            \
                                      const std::string& kind, const std::string& volumeType,            \
                                      uint64_t scanMode, uint64_t uid, uint64_t gid,                     \
                                      uint64_t folderDevice, uint64_t folderInode,                       \
                                      SovrenSaveStateReply reply))                                       \
  OP(SaveDeepScanFileInFolder, void(const std::string& record, const std::string& savePath,              \
                                    uint64_t uid, uint64_t gid, uint64_t folderDevice,                   \
                                    uint64_t folderInode, SovrenSaveStateReply reply))

enum class SovrenDiskScanOperation : uint32_t {
  none = 0,
#define SOVREN_OPERATION_NUMBER(Name, Sig) Name,
  SOVREN_DISK_SCAN_PROTOCOL(SOVREN_OPERATION_NUMBER)
#undef SOVREN_OPERATION_NUMBER
  end
};
inline constexpr uint32_t kSovrenDiskScanOperationCount = static_cast<uint32_t>(SovrenDiskScanOperation::end) - 1;

// What the service implements, one object per connection. Reply callbacks may be empty (the
// client wants no answer); a callback dropped uncalled tells the client no reply will come.
class SovrenDiskScanProtocol {
 public:
  virtual ~SovrenDiskScanProtocol() = default;
#define SOVREN_INTERFACE_METHOD(Name, Sig) \
  using Name##Signature = Sig;             \
  virtual Name##Signature Name = 0;
  SOVREN_DISK_SCAN_PROTOCOL(SOVREN_INTERFACE_METHOD)
#undef SOVREN_INTERFACE_METHOD
  // Not a request: true while a scan or a save this object started still runs (any thread).
  virtual bool WorkUnderWay() const { return false; }
  // Not a request: the connection will bring no further request (any thread).
  virtual void ConnectionEnded() {}
};

// Client side: each method sends its request over the connection; replies come on the
// connection's reply thread.
class SovrenDiskScanProxy {
 public:
  explicit SovrenDiskScanProxy(std::shared_ptr<NSXPCConnection> connection) : connection_(std::move(connection)) {}
  const std::shared_ptr<NSXPCConnection>& connection() const { return connection_; }

#define SOVREN_PROXY_METHOD(Name, Sig)                                                  \
  template <class... Given>                                                                   \
    requires std::invocable<std::function<Sig>, Given&&...>                            \
  void Name(Given&&... arguments) {                                                           \
    XPCTypedCall<Sig>::send(*connection_, static_cast<uint32_t>(SovrenDiskScanOperation::Name), \
                                  std::forward<Given>(arguments)...);                         \
  }
  SOVREN_DISK_SCAN_PROTOCOL(SOVREN_PROXY_METHOD)
#undef SOVREN_PROXY_METHOD

 private:
  std::shared_ptr<NSXPCConnection> connection_;
};

// Service side: decodes each request and calls the same-named method of the exported object.
class SovrenDiskScanDispatcher final : public NSXPCExportedObject {
 public:
  explicit SovrenDiskScanDispatcher(std::shared_ptr<SovrenDiskScanProtocol> object) : object_(std::move(object)) {}
  const std::shared_ptr<SovrenDiskScanProtocol>& object() const { return object_; }

  bool handleRequest(uint32_t index, std::vector<XPCValue>&& arguments, NSXPCReply reply) override;
  bool workUnderWay() const override { return object_->WorkUnderWay(); }
  void connectionEnded() override { object_->ConnectionEnded(); }

 private:
  std::shared_ptr<SovrenDiskScanProtocol> object_;
};
