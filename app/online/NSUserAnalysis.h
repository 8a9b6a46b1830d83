#pragma once

// Install, daily-activity and crash statistics for the maker's statistics servers, and the
// upload of crash-report files. Holds no state: every call builds one request from the settings
// and the machine's identity and reports the outcome to its (optional) completion.

#include <QString>
#include <functional>
#include <string>

#include "HttpExchange.h"
#include "OnlineSettings.h"
#include "ShellServices.h"

// Who is reporting: the values every statistics request carries.
struct StatisticsIdentity {
  bool international = false;
  std::string machineCode;
  std::string partner;
  std::string version;
  // The system version of the second request family and the processor brand, as probed at start-up.
  std::string sysVersion;
  std::string cpuModel;
  std::string channelAddress;
  // The system version of the first family, read afresh for every request ("" when unknown).
  std::function<std::string()> currentOsVersion;

  // The running application's identity.
  static StatisticsIdentity Current();
};

class NSUserAnalysis : public NSUserAnalysisInterface {
 public:
  static constexpr int kRequestTimeoutMs = 10000;
  static constexpr char kProductId[] = "5";
  static constexpr char kUploadBoundary[] = "unique-consistent-string";

  static NSUserAnalysis& shareInstance();
  NSUserAnalysis(OnlineSettings settings, StatisticsIdentity identity);
  // The identity is asked for at every request, so values probed after start-up count.
  NSUserAnalysis(OnlineSettings settings, std::function<StatisticsIdentity()> identity);

  // Install (type 1) and daily activity (type 3) of both editions.
  void AppUploadInstall(BoolCompletion completion) override;
  void AppUploadActivate(BoolCompletion completion) override;
  // Install, activity and exit counts of the domestic server.
  void AppInstalled(BoolCompletion completion) override;
  void AppActive(BoolCompletion completion) override;
  void AppCrash(BoolCompletion completion) override;
  // Multipart upload of one file; the handler is called only when the server answers with a
  // JSON object.
  void AppCrashFile(const std::string& fileName, const std::string& filePath, BoolCompletion handler) override;

  // A GET of the address with the statistics time-out.
  void GetHttpURL(const QString& url, HttpReplyHandler completionHandler);
  // The same GET; kept for callers that name it by its upload purpose.
  void PostHttpFileUrl(const QString& url, HttpReplyHandler completionHandler);

  // Shortens every time-out (tests).
  int requestTimeoutMs = kRequestTimeoutMs;

 private:
  void UploadSoftData(int type, BoolCompletion completion);
  void UploadCount(const char* path, BoolCompletion completion);

  OnlineSettings m_Settings;
  std::function<StatisticsIdentity()> m_Identity;
};

// A file to upload, read whole (nullopt when unreadable or unreasonably large).
std::optional<QByteArray> ReadUploadFile(const std::string& path);

// The body of the crash-file upload: the two key fields, the file part when the file could be
// read, the closing boundary.
QByteArray CrashFileUploadBody(const std::string& publicKey, const std::string& fileName,
                               const std::optional<QByteArray>& fileBytes);
