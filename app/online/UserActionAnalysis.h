#pragma once

// Reports to the pages of the event server: error reports, queued usage events, product actions
// and feedback, each a JSON text in the payload encoding sent as the body of a POST; and a
// multipart upload of a file. The sender's identity is set through the setters.

#include <QByteArray>
#include <QUrl>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include <json/value.h>

#include "HttpExchange.h"

// One queued usage event.
struct CUserActionLog {
  std::string Code;
  std::string Value;
  int32_t Times = 0;
  // 1 without a value, 2 with one.
  int32_t Mode = 1;
};

class UserActionAnalysis {
 public:
  // The boundary of the file upload.
  static constexpr char kDumpFileBoundary[] = "MirendaleDumpFileBoundary0123456789abcde";

  static UserActionAnalysis& shareInstance();
  // A reporter whose payload is encoded under the given 16-character key.
  explicit UserActionAnalysis(std::string payloadKey);
  virtual ~UserActionAnalysis();

  void SetDomainName(const std::string& text) { m_strDomainName = text; }
  void SetAppId(int32_t value) { m_uAppId = value; }
  void SetOSBit(int32_t value) { m_uOSBit = value; }
  void SetChannelCode(const std::string& text) { m_strChannelCode = text; }
  void SetVersion(const std::string& text) { m_strVersion = text; }
  void SetMachineCode(const std::string& text) { m_strMachineCode = text; }
  void SetOS(const std::string& text) { m_strOS = text; }
  void SetUserName(const std::string& text) { m_strUserName = text; }

  void AddLog(const std::string& code, uint32_t uTimes, bool bHasValue, const std::string& lpValue);
  void ClearLogs() { m_UALogs.clear(); }
  size_t QueuedLogCount() const { return m_UALogs.size(); }

  // `asynch` true sends and waits for the answer here; false sends in the background. The result
  // is true when a waited-for send was acknowledged or a background send was started.
  bool EventAction(bool asynch);
  bool ErrorAction(const std::optional<std::string>& content, bool asynch);
  bool ProductAction(int32_t typeId, bool asynch);
  // Always waits for the answer; an absent text leaves its member out.
  bool Feedback(const std::optional<std::string>& content, const std::optional<std::string>& lpContack);
  // Sends the product log file as an error report; true when it was sent.
  bool UploadLogAction();
  // Uploads the file to the error-file page in the background; true at once.
  bool DumpFileAction(const std::string& filePath);

  // A POST carrying the file as multipart form data.
  static HttpRequest requestWithURl(const QUrl& url, const std::string& fileName, const std::string& localFilePath,
                                    const std::string& boundary);

  // Called after an acknowledged waited-for send with the kind of the report.
  virtual void RequestEvent(int32_t actionType);

  int32_t ActionType() const { return m_ActionType; }
  // Shortens every time-out (tests).
  int requestTimeoutMs = kDefaultRequestTimeoutMs;

 private:
  bool Send(const Json::Value& report, int32_t kind, const char* page, const char* tag, bool asynch);
  QUrl PageUrl(const char* page) const;

  std::string m_PayloadKey;
  std::string m_strDomainName;
  int32_t m_uAppId = 0;
  int32_t m_ActionType = 0;
  int32_t m_uOSBit = 0;
  std::string m_strChannelCode;
  std::string m_strVersion;
  std::string m_strMachineCode;
  std::string m_strOS;
  std::string m_strUserName;
  std::list<CUserActionLog> m_UALogs;
};

// The report as the event server reads it before decoding: jsoncpp's styled layout.
std::string StyledJson(const Json::Value& report);
