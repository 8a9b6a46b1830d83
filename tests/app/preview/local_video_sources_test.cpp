// The in-memory video source answers byte ranges from its block; the local file response serves
// its one file over loopback, in ranges checked against the file, and nothing else.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <fstream>

#include "LocalFileServer.h"
#include "TemporaryFolder.h"
#include "VideoURLConnection.h"

namespace {

// Tests two ways of handing a video out in byte ranges: a source that answers loading requests
// from a block in memory and also reads as a QIODevice, and a server that offers one file over
// loopback HTTP. Both are fed bytes from a known pattern, and `Slice` cuts the expected answer
// from the same bytes. The server is tried first through its routing and response objects, then
// over real sockets with `Exchange`, which runs client and server in one thread by processing
// events.
PreviewBytes Counting(size_t size) {
  PreviewBytes bytes(size);
  // 251 is prime, so the pattern does not line up with power-of-two blocks: offset 256 holds 5 and
  // offset 65536 holds 25, not 0. A range read from a wrong block therefore shows.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i % 251);
  return bytes;
}

// Copies without a bounds check, so from + count must not exceed the size of `bytes`.
QByteArray Slice(const PreviewBytes& bytes, size_t from, size_t count) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data() + from), static_cast<qsizetype>(count));
}

VideoLoadingRequestPtr Request(uint64_t offset, uint64_t length) {
  auto request = std::make_shared<VideoLoadingRequest>();
  request->requestedOffset = offset;
  request->requestedLength = length;
  // Nothing is answered yet, so the current position starts at the requested one.
  request->currentOffset = offset;
  return request;
}

QCoreApplication& Application() {
  // QCoreApplication keeps references to argc and argv, so they must live as long as it does;
  // static storage ensures that. The object is made on the first call and shared by the later
  // ones.
  static int argc = 1;
  static char name[] = "local_video_sources_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* application = new QCoreApplication(argc, argv);
  return *application;
}

// Sends a raw request and collects the whole answer; the server closes every connection.
QByteArray Exchange(uint16_t port, const QByteArray& request) {
  Application();
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  QByteArray answer;
  QElapsedTimer timer;
  timer.start();
  // A new socket is also in UnconnectedState. Only after the request is written does that state
  // mean that the server has closed the connection.
  bool sent = false;
  // After ten seconds whatever has arrived is returned, so a silent server shows up as a failed
  // comparison and not as a hang.
  while (timer.elapsed() < 10000) {
    // Also lets the server run, as it lives in this same thread.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!sent && socket.state() == QAbstractSocket::ConnectedState) {
      socket.write(request);
      sent = true;
    }
    answer += socket.readAll();
    if (sent && socket.state() == QAbstractSocket::UnconnectedState) break;
    socket.waitForReadyRead(10);
  }
  return answer + socket.readAll();
}

// Without a blank line indexOf gives -1 and the result starts at byte 3, so callers expecting an
// empty body must look for the separator too.
QByteArray Body(const QByteArray& answer) { return answer.mid(answer.indexOf("\r\n\r\n") + 4); }

}  // namespace

TEST(VideoURLConnection, AnswersRangesFromTheBlock) {
  VideoURLConnection source;
  const PreviewBytes block = Counting(10000);
  source.SetData(block);
  EXPECT_EQ(VideoURLConnection::getSchemeVideoURL(QUrl("1.mp4")).toString(), "streaming:1.mp4");

  // The first two bytes, with the content facts.
  auto head = Request(0, 2);
  head->wantsContentInformation = true;
  EXPECT_TRUE(source.shouldWaitForLoadingOfRequestedResource(head));
  EXPECT_TRUE(head->finished);
  EXPECT_EQ(head->received, Slice(block, 0, 2));
  EXPECT_TRUE(head->byteRangeAccessSupported);
  EXPECT_EQ(head->contentType, "video/mp4");
  EXPECT_EQ(head->contentLength, 10000u);

  // Bytes past the end are left out and keep the request unfinished: 20 bytes from 9990 yield
  // 10000 - 9990 = 10. An empty range exactly at the end is finished. In the last row offset +
  // length wraps round to 4 in 64 bits, and the request must still get nothing.
  const struct {
    uint64_t offset;
    uint64_t length;
    size_t answered;
    bool finished;
  } cases[] = {
      {9000, 1000, 1000, true}, {10000, 0, 0, true},           {9990, 20, 10, false},
      {10001, 1, 0, false},     {0, UINT64_MAX, 10000, false}, {UINT64_MAX, 5, 0, false},
  };
  for (const auto& c : cases) {
    auto request = Request(c.offset, c.length);
    source.shouldWaitForLoadingOfRequestedResource(request);
    EXPECT_EQ(request->finished, c.finished) << c.offset << "+" << c.length;
    EXPECT_EQ(static_cast<size_t>(request->received.size()), c.answered) << c.offset << "+" << c.length;
    // Slice must not be called with the offsets beyond the block, not even for zero bytes.
    if (c.answered > 0) {
      EXPECT_EQ(request->received, Slice(block, static_cast<size_t>(c.offset), c.answered));
    }
  }
  // What was not answered in full stays pending; a cancelled request leaves.
  ASSERT_EQ(source.pendingRequests().size(), 4u);
  // The oldest pending request, 20 bytes from 9990. The shared pointer keeps it alive after the
  // source drops it.
  const VideoLoadingRequestPtr partial = source.pendingRequests()[0];
  // Another pass must not deliver the same 10 bytes again.
  source.processPendingRequests();
  EXPECT_EQ(partial->received.size(), 10);
  source.didCancelLoadingRequest(partial);
  EXPECT_EQ(source.pendingRequests().size(), 3u);

  // With no block set, even a one-byte request cannot be satisfied.
  VideoURLConnection empty;
  auto none = Request(0, 1);
  EXPECT_FALSE(empty.LoadingDataForRequest(*none));
}

TEST(VideoURLConnection, ReadsAsARandomAccessDevice) {
  VideoURLConnection source;
  const PreviewBytes block = Counting(10000);
  source.SetData(block);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  EXPECT_EQ(source.size(), 10000);
  ASSERT_TRUE(source.seek(9990));
  // A read across the end returns the 10 bytes that are left, and the device then reports its end;
  // seeking back makes it readable again.
  EXPECT_EQ(source.read(100), Slice(block, 9990, 10));
  EXPECT_TRUE(source.atEnd());
  ASSERT_TRUE(source.seek(5));
  EXPECT_EQ(source.read(3), Slice(block, 5, 3));
}

TEST(LocalFileServer, ByteRanges) {
  // Both ends of a range are inclusive. "-5" means the last five bytes, 95 to 99 of 100, and ends
  // beyond the file are cut to 99. A start at or past the length, a reversed range, a list of
  // ranges and a length of 0 give no range. The last value is 2^64: wrapped to 0 it would look
  // like a request for the whole file.
  const struct {
    const char* value;
    uint64_t length;
    std::optional<ByteRange> range;
  } cases[] = {
      {"bytes=0-9", 100, ByteRange{0, 9}},
      {"bytes=10-", 100, ByteRange{10, 99}},
      {"bytes=-5", 100, ByteRange{95, 99}},
      {"bytes=-500", 100, ByteRange{0, 99}},
      {"bytes=90-500", 100, ByteRange{90, 99}},
      {" bytes=99-99 ", 100, ByteRange{99, 99}},
      {"bytes=100-", 100, std::nullopt},
      {"bytes=100-200", 100, std::nullopt},
      {"bytes=5-3", 100, std::nullopt},
      {"bytes=-0", 100, std::nullopt},
      {"bytes=0-1,5-6", 100, std::nullopt},
      {"bytes=a-b", 100, std::nullopt},
      {"bytes=1-2x", 100, std::nullopt},
      {"items=0-1", 100, std::nullopt},
      {"bytes=-", 100, std::nullopt},
      {"bytes=0-0", 0, std::nullopt},
      {"bytes=18446744073709551616-", 100, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseByteRange(c.value, c.length), c.range) << c.value;
}

TEST(LocalFileServer, ServesOnlyItsFileInCheckedRanges) {
  TemporaryFolder folder;
  const PreviewBytes contents = Counting(200000);
  {
    // The enclosing block closes both streams, so the bytes are on disk before the server is made.
    std::ofstream out(folder.file("clip one.mp4"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
    // A neighbour in the same folder, there to show that its name is refused.
    std::ofstream(folder.file("other.mp4")) << "secret";
  }
  Application();
  LocalFileServer server(QString::fromStdString(folder.file("clip one.mp4")));
  ASSERT_TRUE(server.listen());
  EXPECT_EQ(server.fileUrl().host(), "127.0.0.1");
  EXPECT_EQ(server.fileUrl().path(), "/clip one.mp4");

  // The routing itself: one response per request, all through one handle.
  for (const char* refused : {"/other.mp4", "/../other.mp4", "/clip%20one.mp4/..", "clip%20one.mp4", "/", ""}) {
    // Covers another name, paths with "..", a missing leading slash, the bare root and an empty
    // path.
    EXPECT_EQ(server.ResponseForURI(refused), nullptr) << refused;
  }
  // The query is ignored when the path is matched.
  std::unique_ptr<HTTPFileHandleResponse> response = server.ResponseForURI("/clip%20one.mp4?x=1");
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->contentLength(), contents.size());
  // An offset past the length is refused. From the last byte, 199999, a read of 10 returns 1 and
  // completes the response.
  EXPECT_FALSE(response->setOffset(contents.size() + 1));
  ASSERT_TRUE(response->setOffset(contents.size() - 1));
  EXPECT_EQ(response->readDataOfLength(10), Slice(contents, contents.size() - 1, 1));
  EXPECT_TRUE(response->isDone());

  const QByteArray path = "/clip%20one.mp4";
  const QByteArray whole = Exchange(server.port(), "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(whole.startsWith("HTTP/1.1 200 OK\r\n")) << whole.left(80).toStdString();
  EXPECT_EQ(Body(whole), Slice(contents, 0, contents.size()));

  // Ten bytes, as both ends count; the header gives the full length after the slash.
  const QByteArray part = Exchange(server.port(), "GET " + path + " HTTP/1.1\r\nRange: bytes=70000-70009\r\n\r\n");
  EXPECT_TRUE(part.startsWith("HTTP/1.1 206 Partial Content\r\n"));
  EXPECT_TRUE(part.contains("Content-Range: bytes 70000-70009/200000\r\n"));
  EXPECT_EQ(Body(part), Slice(contents, 70000, 10));

  // In the 416 rows, 200000 is one past the last byte and 9-3 runs backwards. Two Range headers
  // make the request malformed, and the 10000-byte header exceeds what the server accepts.
  const struct {
    QByteArray request;
    const char* status;
  } refusals[] = {
      {"GET /other.mp4 HTTP/1.1\r\n\r\n", "HTTP/1.1 404 "},
      {"GET /../other.mp4 HTTP/1.1\r\n\r\n", "HTTP/1.1 404 "},
      {"GET " + path + " HTTP/1.1\r\nRange: bytes=200000-\r\n\r\n", "HTTP/1.1 416 "},
      {"GET " + path + " HTTP/1.1\r\nRange: bytes=9-3\r\n\r\n", "HTTP/1.1 416 "},
      {"GET " + path + " HTTP/1.1\r\nRange: bytes=0-1\r\nRange: bytes=2-3\r\n\r\n", "HTTP/1.1 400 "},
      {"POST " + path + " HTTP/1.1\r\n\r\n", "HTTP/1.1 405 "},
      {"GARBAGE\r\n\r\n", "HTTP/1.1 400 "},
      {"GET " + path + " HTTP/1.1\r\nX: " + QByteArray(10000, 'a') + "\r\n\r\n", "HTTP/1.1 431 "},
  };
  for (const auto& r : refusals) {
    const QByteArray answer = Exchange(server.port(), r.request);
    // Compares up to the space after the code, leaving the reason phrase open.
    EXPECT_TRUE(answer.startsWith(r.status))
        << r.request.left(60).toStdString() << " -> " << answer.left(60).toStdString();
    EXPECT_TRUE(Body(answer).isEmpty() || answer.indexOf("\r\n\r\n") < 0) << r.request.left(60).toStdString();
  }
  // HEAD announces the same length as GET but sends no body.
  const QByteArray head = Exchange(server.port(), "HEAD " + path + " HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(head.contains("Content-Length: 200000\r\n"));
  EXPECT_TRUE(Body(head).isEmpty());
}
