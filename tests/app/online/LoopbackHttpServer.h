#pragma once

// An HTTP/1.1 server on the loopback interface for the online services' tests. It records every
// request (method, target, headers, body) and answers each with what the test's handler says:
// a status and body, or no answer at all (the client's time-out).

#include <QByteArray>
#include <QElapsedTimer>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <vector>

struct RecordedRequest {
  QByteArray method;
  // Path and query as sent.
  QByteArray target;
  // Header names in lower case.
  QMap<QByteArray, QByteArray> headers;
  QByteArray body;

  QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
  QByteArray query() const { return target.indexOf('?') < 0 ? QByteArray() : target.mid(target.indexOf('?') + 1); }
};

struct CannedReply {
  int status = 200;
  QByteArray body;
  // Keep the connection open and never answer.
  bool hang = false;

  static CannedReply Body(const QByteArray& body) { return CannedReply{200, body, false}; }
  static CannedReply Hang() { return CannedReply{200, QByteArray(), true}; }
};

class LoopbackHttpServer : public QObject {
 public:
  LoopbackHttpServer();
  // "http://127.0.0.1:<port>"
  QString address() const;

  std::function<CannedReply(const RecordedRequest&)> answer = [](const RecordedRequest&) { return CannedReply(); };
  std::vector<RecordedRequest> requests;

 private:
  void Read(QTcpSocket* socket);

  QTcpServer m_Server;
  QMap<QTcpSocket*, QByteArray> m_Buffers;
};

// Runs the event loop until the predicate holds or the time is up; the predicate's last answer.
bool WaitUntil(const std::function<bool()>& predicate, int milliseconds = 5000);
