#pragma once
// A small HTTP server that hands one file to a player on this machine: it listens on the loopback
// address only, answers only the address of the file it was made for, and serves byte ranges.

#include "HTTPFileHandleResponse.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

// An inclusive byte range of a file.
struct ByteRange {
  uint64_t first = 0;
  uint64_t last = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The one range of a "Range: bytes=..." value within a file of the given length, or nullopt
// when the value is malformed, names several ranges, or lies outside the file.
std::optional<ByteRange> ParseByteRange(QByteArrayView value, uint64_t fileLength);

class LocalFileServer : public QObject {
  Q_OBJECT
 public:
  explicit LocalFileServer(const QString& filePath, QObject* parent = nullptr);
  ~LocalFileServer() override;

  // Listens on 127.0.0.1 at a free port.
  bool listen();
  uint16_t port() const;
  // The address that names the file.
  QUrl fileUrl() const;

  // The answer for a request's target: only the served file's own path has one.
  std::unique_ptr<HTTPFileHandleResponse> ResponseForURI(const QByteArray& target);

 private:
  void Accept();
  void ReadRequest(QTcpSocket* socket);
  void Answer(QTcpSocket* socket, const QByteArray& head);

  QString m_FilePath;
  QString m_UrlPath;
  QTcpServer* m_Server = nullptr;
  // The handle every answer shares; opened again when an earlier open failed.
  std::shared_ptr<SharedReadFile> m_FileHandle;
};
