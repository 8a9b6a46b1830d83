/*
 * Builds signed GET requests that report installs, activity and exits, and a multipart POST that
 * uploads a crash file, and turns the answers into true or false. The GET requests form two
 * families: UploadSoftData picks its server by edition and wants a body whose leading integer is
 * 1, while UploadCount uses one fixed server and wants a JSON object whose code is 1. The identity
 * is asked for at each request, and the answer arrives later on the calling thread's event loop.
 * The reply handlers capture the completion but not the object, so they do not depend on its
 * lifetime.
 */
#include "NSUserAnalysis.h"

#include <QCoreApplication>
#include <cctype>
#include <cstring>

#include "AtomicFile.h"
#include "Configuration.h"
#include "NSStringMyExtensions.h"
#include "NSTools.h"
#include "ProcessWide.h"
#include "ReplyValues.h"
#include "SystemProbes.h"

namespace {

// Crash reports and logs are small; anything larger is not sent whole.
constexpr size_t kMaxUploadBytes = 64u << 20;

// A query value with every byte but the unreserved ones percent-encoded; a value that is already
// escaped keeps its "%" signs.
QByteArray QueryValue(const std::string& value, bool alreadyEscaped = false) {
  static const char kHex[] = "0123456789ABCDEF";
  QByteArray encoded;
  for (const char c : value) {
    // char may be signed: a UTF-8 byte such as 0xE8 would be negative, which isalnum does not
    // accept and which would index outside kHex.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || std::strchr("-._~", c) != nullptr || (alreadyEscaped && c == '%')) {
      encoded += c;
    } else {
      // The high half of the byte comes first: a space, 0x20, becomes "%20" and 0xE8 becomes
      // "%E8".
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xf];
    }
  }
  return encoded;
}

// Hashes the product id directly followed by the time: "1700000000" is signed as "51700000000".
// Callers must sign the very string they send as t, so they read the clock once and use that value
// twice.
QByteArray Sign(const std::string& time) {
  return QByteArray::fromStdString(MyExtensions::md5(NSUserAnalysis::kProductId + time));
}

// The server address (with its scheme, without a trailing "/"), the path and the query.
QUrl StatisticsUrl(const std::string& server, const char* path, const QByteArray& query) {
  // The query is already percent-encoded, and fromEncoded keeps it so; encoding it again would
  // turn "%20" into "%2520". The path has to end in "?", since nothing is put between it and the
  // query.
  return QUrl::fromEncoded(ServerBase(server).toUtf8() + path + query, QUrl::StrictMode);
}

// The HTTP status plays no part: the body alone decides, and no body is a failure.
bool AnsweredOne(const HttpReply& reply) { return reply.data && LeadingInteger(*reply.data) == 1; }

// isObject() is asked before isMember(), so an answer that is a bare number or an array ends as a
// plain failure.
bool CodeIsOne(const HttpReply& reply) {
  if (!reply.data) return false;
  const auto json = ParseJsonFragment(*reply.data);
  return json && json->isObject() && json->isMember("code") && IntegerValue((*json)["code"]) == 1;
}

}  // namespace

// The limit is 64 << 20 = 67,108,864 bytes. The same reader serves crash files and the system's
// release file.
std::optional<QByteArray> ReadUploadFile(const std::string& path) {
  const auto bytes = foundation::ReadWholeFile(path, kMaxUploadBytes);
  if (!bytes) return std::nullopt;
  return QByteArray::fromStdString(*bytes);
}

namespace {

// Calling an empty std::function throws, so a caller that passes no completion is caught here.
void Complete(const BoolCompletion& completion, bool success) {
  if (completion) completion(success);
}

// An unreadable file and one without a version both give "", and the report still goes out, with
// "Mac" alone as its os value.
std::string ReadOsReleaseVersion() {
  const auto text = ReadUploadFile("/etc/os-release");
  return text ? OsVersionFromOsRelease(text->toStdString()).value_or("") : std::string();
}

}  // namespace

StatisticsIdentity StatisticsIdentity::Current() {
  const Configuration& configuration = Configuration::shareInstance();
  const NSTools& tools = NSTools::shareInstance();
  StatisticsIdentity identity;
  identity.international = configuration.International();
  identity.machineCode = configuration.MachineCode();
  identity.partner = configuration.Partner();
  identity.version = QCoreApplication::applicationVersion().toStdString();
  identity.sysVersion = tools.SysVersion().value_or("");
  identity.cpuModel = tools.CpuModel();
  identity.channelAddress = tools.ChannelAddress();
  // Stores the function and not its result, so the file is read when a request is built.
  identity.currentOsVersion = ReadOsReleaseVersion;
  return identity;
}

NSUserAnalysis& NSUserAnalysis::shareInstance() {
  static ProcessWide<NSUserAnalysis> shared;
  // Handing over the function selects the constructor that gathers the identity per request;
  // passing the result of Current() would freeze the values at first use.
  return shared.Get([] {
    return std::make_unique<NSUserAnalysis>(OnlineSettings::shared(),
                                            std::function<StatisticsIdentity()>(StatisticsIdentity::Current));
  });
}

// Every request gets the same stored values, except that currentOsVersion is still called each
// time.
NSUserAnalysis::NSUserAnalysis(OnlineSettings settings, StatisticsIdentity identity)
    : NSUserAnalysis(std::move(settings), [identity] { return identity; }) {}

NSUserAnalysis::NSUserAnalysis(OnlineSettings settings, std::function<StatisticsIdentity()> identity)
    : m_Settings(std::move(settings)), m_Identity(std::move(identity)) {}

void NSUserAnalysis::AppUploadInstall(BoolCompletion completion) { UploadSoftData(1, std::move(completion)); }

void NSUserAnalysis::AppUploadActivate(BoolCompletion completion) { UploadSoftData(3, std::move(completion)); }

void NSUserAnalysis::AppInstalled(BoolCompletion completion) {
  UploadCount("/api/mac/installationQuantity?", std::move(completion));
}

void NSUserAnalysis::AppActive(BoolCompletion completion) {
  UploadCount("/api/mac/activityLog?", std::move(completion));
}

void NSUserAnalysis::AppCrash(BoolCompletion completion) { UploadCount("/api/mac/exitLog?", std::move(completion)); }

void NSUserAnalysis::UploadSoftData(int type, BoolCompletion completion) {
  const StatisticsIdentity identity = m_Identity();
  const std::string time = MyExtensions::TimeStamp();
  const std::string osVersion = identity.currentOsVersion ? identity.currentOsVersion() : std::string();
  // Free text goes through QueryValue, because a "&" or a space in a partner or version would
  // otherwise break the query apart. The product id and the type are plain digits and need no
  // escaping.
  const QByteArray query = "product_id=" + QByteArray(kProductId) + "&type=" + QByteArray::number(type) +
                           "&os_bit=64&partner_id=" + QueryValue(identity.partner) +
                           "&version=" + QueryValue(identity.version) + "&uid=" + QueryValue(identity.machineCode) +
                           "&os=" + QueryValue("Mac" + osVersion) + "&adid=0&t=" + QueryValue(time) +
                           "&sign=" + Sign(time);
  HttpRequest request;
  request.url =
      StatisticsUrl(m_Settings.StatisticsServerFor(identity.international), "/api/quarnix/softInstallData?", query);
  request.timeoutMs = requestTimeoutMs;
  SendRequest(request, [completion](const HttpReply& reply) { Complete(completion, AnsweredOne(reply)); });
}

void NSUserAnalysis::UploadCount(const char* path, BoolCompletion completion) {
  const StatisticsIdentity identity = m_Identity();
  const std::string time = MyExtensions::TimeStampSeconds();
  // The processor name is escaped here first, and any space still left is removed. QueryValue is
  // therefore told to keep "%" signs, or an escape such as "%40" would go out as "%2540".
  std::string cpu = MyExtensions::urlEncodeStr(identity.cpuModel);
  std::erase(cpu, ' ');
  const QByteArray query = "t=" + QueryValue(time) + "&product_id=" + QByteArray(kProductId) +
                           "&uid=" + QueryValue(identity.machineCode) +
                           "&winver=" + QueryValue("Mac-" + identity.sysVersion) + "&cpu=" + QueryValue(cpu, true) +
                           "&version=" + QueryValue(identity.version) + "&partner_id=" + QueryValue(identity.partner) +
                           "&downurl=" + QueryValue(identity.channelAddress) + "&sign=" + Sign(time);
  const QUrl url = StatisticsUrl(m_Settings.StatisticsServer, path, query);
  // The address travels as text and is parsed strictly once more by GetHttpURL; the fully encoded
  // form keeps its escapes through that round trip.
  GetHttpURL(url.toString(QUrl::FullyEncoded),
             [completion](const HttpReply& reply) { Complete(completion, CodeIsOne(reply)); });
}

// Sets no time-out of its own, so the 60 seconds of HttpRequest apply and not requestTimeoutMs.
void NSUserAnalysis::AppCrashFile(const std::string& fileName, const std::string& filePath, BoolCompletion handler) {
  const std::string time = MyExtensions::TimeStampSeconds();
  const QByteArray query = "t=" + QueryValue(time) + "&product_id=" + QByteArray(kProductId) +
                           "&uid=" + QueryValue(m_Identity().machineCode) + "&sign=" + Sign(time);
  HttpRequest request;
  request.url = StatisticsUrl(m_Settings.StatisticsServer, "/api/mac/uploadQiniu?", query);
  request.method = "POST";
  // A file that cannot be read does not stop the request: the body then carries the two fields
  // without a file part.
  request.body = CrashFileUploadBody(m_Settings.UploadPublicKey, fileName, ReadUploadFile(filePath));
  // The boundary must be the one used inside the body, and the length can only be taken once the
  // body is complete.
  request.headers = {{"Content-Type", QByteArray("multipart/form-data; boundary=") + kUploadBoundary},
                     {"Content-Length", QByteArray::number(request.body.size())}};
  SendRequest(request, [handler](const HttpReply& reply) {
    if (!reply.data) return;
    const auto json = ParseJsonFragment(*reply.data);
    if (!json || !json->isObject()) return;
    // Whatever BoolValue takes as true is a success here, whereas the counts ask for exactly 1.
    Complete(handler, json->isMember("code") && BoolValue((*json)["code"]));
  });
}

void NSUserAnalysis::GetHttpURL(const QString& url, HttpReplyHandler completionHandler) {
  HttpRequest request;
  request.url = QUrl(url, QUrl::StrictMode);
  request.timeoutMs = requestTimeoutMs;
  SendRequest(request, std::move(completionHandler));
}

void NSUserAnalysis::PostHttpFileUrl(const QString& url, HttpReplyHandler completionHandler) {
  GetHttpURL(url, std::move(completionHandler));
}

QByteArray CrashFileUploadBody(const std::string& publicKey, const std::string& fileName,
                               const std::optional<QByteArray>& fileBytes) {
  const QByteArray boundary = NSUserAnalysis::kUploadBoundary;
  QByteArray body;
  // Each part is a boundary line, its headers, an empty line and the value. Lines end in CR LF as
  // multipart requires, so the doubled "\r\n" after the headers must stay.
  body += "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=UPLOADCARE_PUB_KEY\r\n\r\n";
  body += QByteArray::fromStdString(publicKey) + "\r\n";
  body += "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=UPLOADCARE_STORE\r\n\r\n";
  body += "1\r\n";
  // An empty file differs from a missing one: it yields a file part without content, while nullopt
  // yields no part at all.
  if (fileBytes) {
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=file; filename=" + QByteArray::fromStdString(fileName) + "\r\n";
    body += "Content-Type: text/html\r\n\r\n";
    body += *fileBytes;
    body += "\r\n";
  }
  // The two dashes after the boundary mark the end of the whole body.
  body += "--" + boundary + "--\r\n";
  return body;
}
