/*
 * Sends reports to the event server under one sender identity. The setters and AddLog fill the
 * state; the report methods copy it into a JSON object and hand that to Send, which encodes it,
 * posts it and judges the answer. DumpFileAction goes another way: it posts a file as multipart
 * data, with the identity in the query. The identity starts as zeros and empty texts, so the
 * setters have to run before the first report.
 */
#include "UserActionAnalysis.h"

#include <QStandardPaths>

#include <json/writer.h>

#include "NSUserAnalysis.h"
#include "OnlineSettings.h"
#include "PayloadEncoder.h"
#include "ProcessWide.h"
#include "ReplyValues.h"
#include "ShellLog.h"

namespace {

// Used for file uploads, which do not follow requestTimeoutMs: requestWithURl is static and has no
// reporter to read it from.
constexpr int kUploadTimeoutMs = 15000;

// Kinds that Send stores and passes to RequestEvent. Product actions pass their own type id
// instead, so an id of 5, 6 or 8 could not be told from these.
enum ReportKind : int32_t { kEvents = 5, kErrorReport = 6, kFeedback = 8 };

void LogOutcome(const char* tag, const char* spacer, const std::optional<QByteArray>& data) {
  const std::string prefix = std::string("【日志】[") + tag + "]" + spacer + "ProductAction - ";
  if (!data)
    NSLog(std::string("【日志】[") + tag + "]ProductAction - unknownError");
  else
    NSLog(prefix + "Error:" + data->toStdString());
}

}  // namespace

UserActionAnalysis& UserActionAnalysis::shareInstance() {
  static ProcessWide<UserActionAnalysis> shared;
  return shared.Get([] { return std::make_unique<UserActionAnalysis>(OnlineSettings::shared().PayloadKey); });
}

UserActionAnalysis::UserActionAnalysis(std::string payloadKey) : m_PayloadKey(std::move(payloadKey)) {}

UserActionAnalysis::~UserActionAnalysis() = default;

// The flag decides the mode alone; the value is stored and sent in either case.
void UserActionAnalysis::AddLog(const std::string& code, uint32_t uTimes, bool bHasValue, const std::string& lpValue) {
  m_UALogs.push_back(CUserActionLog{code, lpValue, static_cast<int32_t>(uTimes), bHasValue ? 2 : 1});
}

// An empty queue returns false without contacting the server.
bool UserActionAnalysis::EventAction(bool asynch) {
  if (m_UALogs.empty()) return false;
  Json::Value report(Json::objectValue);
  report["AppId"] = m_uAppId;
  report["OsBit"] = m_uOSBit;
  report["Version"] = m_strVersion;
  report["Username"] = m_strUserName;
  report["MachineCode"] = m_strMachineCode;
  Json::Value logs(Json::arrayValue);
  for (const CUserActionLog& log : m_UALogs) {
    Json::Value entry(Json::objectValue);
    entry["Code"] = log.Code;
    entry["Value"] = log.Value;
    entry["Times"] = log.Times;
    entry["Mode"] = log.Mode;
    logs.append(entry);
  }
  report["Logs"] = logs;
  // The report holds its own copies by now, so the queue can be emptied for new events. A send
  // that fails does not put the old ones back.
  ClearLogs();
  return Send(report, kEvents, "event.ashx", "EventAction", asynch);
}

bool UserActionAnalysis::ErrorAction(const std::optional<std::string>& content, bool asynch) {
  Json::Value report(Json::objectValue);
  report["AppId"] = m_uAppId;
  report["Version"] = m_strVersion;
  report["Os"] = m_strOS;
  report["OsBit"] = m_uOSBit;
  report["Content"] = content.value_or("");
  return Send(report, kErrorReport, "error.ashx", "ErrorAction", asynch);
}

bool UserActionAnalysis::ProductAction(int32_t typeId, bool asynch) {
  Json::Value report(Json::objectValue);
  report["AppId"] = m_uAppId;
  report["OsBit"] = m_uOSBit;
  report["TypeId"] = typeId;
  report["ChannelCode"] = m_strChannelCode;
  report["Version"] = m_strVersion;
  report["MachineCode"] = m_strMachineCode;
  report["Os"] = m_strOS;
  return Send(report, typeId, "action.ashx", "ProductAction", asynch);
}

bool UserActionAnalysis::Feedback(const std::optional<std::string>& content,
                                  const std::optional<std::string>& lpContack) {
  Json::Value report(Json::objectValue);
  report["AppId"] = m_uAppId;
  report["Version"] = m_strVersion;
  if (content) report["Content"] = *content;
  if (lpContack) report["Contact"] = *lpContack;
  return Send(report, kFeedback, "suggest.ashx", "Feedback", true);
}

// A log that cannot be read or is empty gives false and sends nothing. Otherwise the report goes
// out in the background, so true means started, not acknowledged.
bool UserActionAnalysis::UploadLogAction() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const auto text = ReadUploadFile((folder + "/Zodozo-Mac/Sovren.log").toStdString());
  if (!text || text->isEmpty()) return false;
  ErrorAction(text->toStdString(), false);
  return true;
}

bool UserActionAnalysis::DumpFileAction(const std::string& filePath) {
  QUrl url = PageUrl("errorfile.ashx");
  // Version and system are encoded one by one, so that a blank or "&" inside them cannot break the
  // query: "macOS 14.5" becomes "macOS%2014.5". Strict mode then takes the finished text without
  // correcting it.
  url.setQuery("aid=" + QString::number(m_uAppId) +
                   "&v=" + QUrl::toPercentEncoding(QString::fromStdString(m_strVersion)) +
                   "&os=" + QUrl::toPercentEncoding(QString::fromStdString(m_strOS)) + "&b=64",
               QUrl::StrictMode);
  // The file is read while the request is built, so sending no longer depends on it. With no
  // callback, the outcome is not reported.
  SendRequest(requestWithURl(url, "12312asdasd.tmp", filePath, kDumpFileBoundary), nullptr);
  return true;
}

HttpRequest UserActionAnalysis::requestWithURl(const QUrl& url, const std::string& fileName,
                                               const std::string& localFilePath, const std::string& boundary) {
  const QByteArray mark = QByteArray::fromStdString(boundary);
  HttpRequest request;
  request.url = url;
  request.method = "POST";
  request.timeoutMs = kUploadTimeoutMs;
  request.headers = {{"Content-Type", "multipart/form-data; boundary=" + mark}};
  // The header names the bare boundary, while the body puts two dashes before it and two more
  // after the closing one: "abc" opens as "--abc" and ends as "--abc--".
  request.body += "\r\n--" + mark + "\r\n";
  request.body +=
      "Content-Disposition: form-data; name=\"File\"; filename=\"" + QByteArray::fromStdString(fileName) + "\"\r\n";
  request.body += "Content-Type:text/plain \r\n";
  // The blank line ends the part's headers; without it the file's first bytes would be read as
  // headers.
  request.body += "Content-Transfer-Encoding: binary\r\n\r\n";
  // An unreadable file yields an empty part, and the request is still built.
  request.body += ReadUploadFile(localFilePath).value_or(QByteArray());
  request.body += "\r\n--" + mark + "--\r\n";
  return request;
}

// Empty hook for subclasses; Send calls it on the caller's thread before returning.
void UserActionAnalysis::RequestEvent(int32_t) {}

QUrl UserActionAnalysis::PageUrl(const char* page) const {
  return QUrl(ServerBase(m_strDomainName) + "/" + page, QUrl::TolerantMode);
}

// The kind is stored before sending, so ActionType() names the last report attempted, whether or
// not it succeeded.
bool UserActionAnalysis::Send(const Json::Value& report, int32_t kind, const char* page, const char* tag, bool asynch) {
  m_ActionType = kind;
  HttpRequest request;
  request.url = PageUrl(page);
  request.method = "POST";
  // The key needs at least 16 bytes: EncryEncode returns an empty text for a shorter one.
  request.body = QByteArray::fromStdString(EncryEncode(StyledJson(report), m_PayloadKey));
  request.headers = {{"Content-Length", QByteArray::number(request.body.size())}};
  request.timeoutMs = requestTimeoutMs;
  // The background callback can run after this call has returned, so it owns a copy of the tag.
  // The spacer points at a literal, which lives as long as the program. The reporter itself is not
  // captured.
  const std::string name = tag;
  // Product actions log their background answer with a space after the tag.
  const char* spacer = name == "ProductAction" && !asynch ? " " : "";
  if (!asynch) {
    SendRequest(request, [name, spacer](const HttpReply& reply) {
      if (!reply.data || LeadingInteger(*reply.data) <= 0) LogOutcome(name.c_str(), spacer, reply.data);
    });
    return true;
  }
  const HttpReply reply = SendRequestAndWait(request);
  // The answer counts as acknowledged when it starts with a positive number: "1" passes, while "0"
  // or a text without leading digits fails.
  if (!reply.data || LeadingInteger(*reply.data) < 1) {
    LogOutcome(tag, "", reply.data);
    return false;
  }
  RequestEvent(m_ActionType);
  return true;
}

std::string StyledJson(const Json::Value& report) {
  Json::StyledWriter writer;
  // jsoncpp keeps members sorted by name, so the order of the assignments above does not show in
  // the text.
  return writer.write(report);
}
