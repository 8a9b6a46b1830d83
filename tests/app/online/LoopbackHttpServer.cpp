/*
 * Takes HTTP requests on a loopback socket, collects each connection's bytes in its own buffer
 * until a request is complete, records it, and writes back what the replaceable handler returns.
 * All of this happens in Qt signal handlers, so a test has to keep the event loop turning, which
 * WaitUntil does while it polls its condition. A normal reply ends its connection, while a hanging
 * one leaves the socket open without a word.
 */
#include "LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QThread>

LoopbackHttpServer::LoopbackHttpServer() {
  // Port 0 lets the system pick a free port, which address() reads back from the server.
  m_Server.listen(QHostAddress::LocalHost, 0);
  connect(&m_Server, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = m_Server.nextPendingConnection()) {
      socket->setParent(this);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
      connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_Buffers.remove(socket);
        socket->deleteLater();
      });
    }
  });
}

QString LoopbackHttpServer::address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_Server.serverPort()); }

void LoopbackHttpServer::Read(QTcpSocket* socket) {
  QByteArray& buffer = m_Buffers[socket];
  buffer += socket->readAll();
  for (;;) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    RecordedRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // An incomplete body leaves the buffer untouched, and the next readyRead parses the head
    // again. A head of 50 bytes with a length of 10 needs 64 bytes.
    if (buffer.size() < headEnd + 4 + length) return;
    request.body = buffer.mid(headEnd + 4, length);
    buffer.remove(0, headEnd + 4 + length);
    // Recorded before the handler runs, so a request that gets no answer still counts.
    requests.push_back(request);
    const CannedReply reply = answer(request);
    if (reply.hang) continue;
    QByteArray response =
        "HTTP/1.1 " + QByteArray::number(reply.status) + (reply.status == 200 ? " OK" : " Error") +
        "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
        "\r\nConnection: close\r\n\r\n" + reply.body;
    socket->write(response);
    socket->disconnectFromHost();
    return;
  }
}

bool WaitUntil(const std::function<bool()>& predicate, int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (!predicate()) {
    if (clock.elapsed() > milliseconds) return predicate();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}
