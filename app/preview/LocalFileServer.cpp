/*
 * Serves one file over HTTP on the local machine, driven by socket signals. Accept wires up each
 * connection, ReadRequest gathers the request head and Answer checks it, picks the byte range and
 * sends the body piece by piece. A connection gets one answer and is then closed; its progress is
 * kept in properties of the socket. Answers share one open file handle but have their own offsets.
 */
#include "LocalFileServer.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <charconv>

namespace {

constexpr qsizetype kMaxRequestHead = 8 * 1024;
constexpr uint64_t kChunk = 64 * 1024;
// Filling stops once this much is waiting. The last chunk may start just below the mark, so a
// connection queues less than 320 KiB of body.
constexpr qint64 kMaxQueued = 256 * 1024;

// What a connection still has to send of its answer.
struct PendingBody {
  // Shared by the copies of the sending closure, and freed with the last of them.
  std::unique_ptr<HTTPFileHandleResponse> response;
  uint64_t remaining = 0;
};

// The digits have to fill the whole text: a sign, an inner blank, trailing letters or a number
// beyond 64 bits gives nullopt.
std::optional<uint64_t> Number(QByteArrayView digits) {
  if (digits.isEmpty()) return std::nullopt;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Extra header lines have to bring their own line ends.
QByteArray StatusHead(int code, const char* reason, const QByteArray& extra = {}) {
  return "HTTP/1.1 " + QByteArray::number(code) + ' ' + reason + "\r\n" + extra +
         "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

}  // namespace

// Both ends of the result are inclusive. For 1000 bytes, "bytes=0-99" gives 0 to 99, "bytes=-200"
// gives 800 to 999, "bytes=900-5000" is cut to 900 to 999, and "bytes=1000-" is refused.
std::optional<ByteRange> ParseByteRange(QByteArrayView value, uint64_t fileLength) {
  value = value.trimmed();
  if (!value.startsWith("bytes=")) return std::nullopt;
  value = value.sliced(6).trimmed();
  const qsizetype dash = value.indexOf('-');
  // A list of ranges is refused, as one answer carries one range. An empty file has no last byte,
  // and fileLength - 1 would wrap around.
  if (dash < 0 || value.contains(',') || fileLength == 0) return std::nullopt;
  const std::optional<uint64_t> first = Number(value.first(dash).trimmed());
  const std::optional<uint64_t> last = Number(value.sliced(dash + 1).trimmed());
  if (!first) {
    // "-n": the last n bytes.
    if (!last || *last == 0) return std::nullopt;
    return ByteRange{fileLength - std::min(*last, fileLength), fileLength - 1};
  }
  if (*first >= fileLength) return std::nullopt;
  if (!last) {
    // Number gives nullopt both for nothing and for nonsense: "500-" runs to the end of the file,
    // "500-x" is refused.
    if (!value.sliced(dash + 1).trimmed().isEmpty()) return std::nullopt;
    return ByteRange{*first, fileLength - 1};
  }
  if (*last < *first) return std::nullopt;
  return ByteRange{*first, std::min(*last, fileLength - 1)};
}

// The address holds the file's name without its folder, so the location on disk does not show in
// it.
LocalFileServer::LocalFileServer(const QString& filePath, QObject* parent)
    : QObject(parent), m_FilePath(filePath), m_UrlPath(QLatin1Char('/') + QFileInfo(filePath).fileName()) {
  m_Server = new QTcpServer(this);
  connect(m_Server, &QTcpServer::newConnection, this, &LocalFileServer::Accept);
}

LocalFileServer::~LocalFileServer() = default;

// Port 0 lets the system pick a free port, so port() and fileUrl() are useful after this has
// succeeded. The loopback address keeps other machines out.
bool LocalFileServer::listen() { return m_Server->listen(QHostAddress::LocalHost, 0); }

uint16_t LocalFileServer::port() const { return m_Server->serverPort(); }

QUrl LocalFileServer::fileUrl() const {
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(QStringLiteral("127.0.0.1"));
  url.setPort(port());
  url.setPath(m_UrlPath);
  return url;
}

std::unique_ptr<HTTPFileHandleResponse> LocalFileServer::ResponseForURI(const QByteArray& target) {
  // Only an origin-form target; the query plays no part.
  if (!target.startsWith('/')) return nullptr;
  const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
  // Compared after decoding, so "/my%20file.txt" matches a file called "my file.txt".
  if (QUrl::fromPercentEncoding(path) != m_UrlPath) return nullptr;
  // Opened at the first matching request and then kept, which also fixes the length that later
  // answers announce. A failed opening leaves the handle null: this request gets a 404 and the
  // next one tries again.
  if (!m_FileHandle) m_FileHandle = SharedReadFile::Open(m_FilePath);
  return HTTPFileHandleResponse::initWithData(m_FileHandle);
}

void LocalFileServer::Accept() {
  // Several connections may be waiting behind one signal, so the queue is drained.
  while (QTcpSocket* socket = m_Server->nextPendingConnection()) {
    // A request head never needs more; a flood stays in the kernel instead of in memory.
    socket->setReadBufferSize(kMaxRequestHead + 4);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ReadRequest(socket); });
  }
}

void LocalFileServer::ReadRequest(QTcpSocket* socket) {
  // Bytes after the first request head are read and dropped, so they cannot trigger a second
  // answer.
  if (socket->property("answered").toBool()) {
    socket->readAll();
    return;
  }
  // A head may arrive in several pieces. The joined text is searched again each time, which also
  // finds a blank line split between two reads.
  QByteArray head = socket->property("head").toByteArray() + socket->readAll();
  const qsizetype end = head.indexOf("\r\n\r\n");
  if (end > kMaxRequestHead || (end < 0 && head.size() > kMaxRequestHead)) {
    socket->setProperty("answered", true);
    socket->write(StatusHead(431, "Request Header Fields Too Large"));
    socket->disconnectFromHost();
    return;
  }
  if (end < 0) {
    socket->setProperty("head", head);
    return;
  }
  // Set before answering, so that data arriving later takes the early return above.
  socket->setProperty("answered", true);
  socket->setProperty("head", QVariant());
  Answer(socket, head.left(end));
}

void LocalFileServer::Answer(QTcpSocket* socket, const QByteArray& head) {
  const QList<QByteArray> lines = head.split('\n');
  const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
  const auto finish = [socket](const QByteArray& answer) {
    socket->write(answer);
    // Qt sends what is still queued before it closes the connection, so the answer just written is
    // not cut off.
    socket->disconnectFromHost();
  };
  if (request.size() != 3 || !request[2].startsWith("HTTP/1.")) return finish(StatusHead(400, "Bad Request"));
  const QByteArray& method = request[0];
  if (method != "GET" && method != "HEAD") return finish(StatusHead(405, "Method Not Allowed", "Allow: GET, HEAD\r\n"));
  std::unique_ptr<HTTPFileHandleResponse> response = ResponseForURI(request[1]);
  if (!response) return finish(StatusHead(404, "Not Found"));

  const uint64_t length = response->contentLength();
  std::optional<QByteArray> rangeValue;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().compare("range", Qt::CaseInsensitive) == 0) {
      // Two range fields cannot both be honoured.
      if (rangeValue) return finish(StatusHead(400, "Bad Request"));
      rangeValue = line.mid(colon + 1);
    }
  }
  // An inclusive range cannot express "no bytes", so an empty file gets 0 to 0 here and its body
  // length is set to 0 separately below.
  ByteRange range{0, length == 0 ? 0 : length - 1};
  QByteArray status = "200 OK";
  QByteArray extra;
  if (rangeValue) {
    const std::optional<ByteRange> asked = ParseByteRange(*rangeValue, length);
    if (!asked) {
      // The 416 answer states the real length, from which a client can form a valid range.
      return finish(
          StatusHead(416, "Range Not Satisfiable", "Content-Range: bytes */" + QByteArray::number(length) + "\r\n"));
    }
    range = *asked;
    status = "206 Partial Content";
    extra = "Content-Range: bytes " + QByteArray::number(range.first) + '-' + QByteArray::number(range.last) + '/' +
            QByteArray::number(length) + "\r\n";
  }
  const uint64_t bodyLength = length == 0 ? 0 : range.last - range.first + 1;
  // Cannot be refused: the start lies below the length, or both are 0.
  response->setOffset(range.first);
  socket->write("HTTP/1.1 " + status + "\r\n" + extra +
                "Accept-Ranges: bytes\r\nContent-Type: application/octet-stream\r\n" +
                "Content-Length: " + QByteArray::number(bodyLength) + "\r\nConnection: close\r\n\r\n");
  // HEAD gets the same headers as GET, including the length of the body it leaves out.
  if (method == "HEAD" || bodyLength == 0) {
    socket->disconnectFromHost();
    return;
  }
  // The signal connection and the direct call below use separate copies of the closure; sharing
  // the state keeps them at one position.
  auto body = std::make_shared<PendingBody>();
  body->response = std::move(response);
  body->remaining = bodyLength;
  // The body goes out as the socket drains, so a large file never sits in memory whole.
  const auto pump = [socket, body] {
    while (body->remaining > 0 && socket->bytesToWrite() < kMaxQueued) {
      const uint64_t wanted = std::min(kChunk, body->remaining);
      const QByteArray chunk = body->response->readDataOfLength(wanted);
      socket->write(chunk);
      // A file that shrank cannot fill the promised length: the short answer ends the connection.
      body->remaining = static_cast<uint64_t>(chunk.size()) < wanted ? 0 : body->remaining - wanted;
    }
    if (body->remaining == 0) socket->disconnectFromHost();
  };
  // Connected before the first call, so that each write reported from then on refills the queue.
  // With the socket as context, the connection and the body state end with it.
  connect(socket, &QTcpSocket::bytesWritten, socket, pump);
  pump();
}
