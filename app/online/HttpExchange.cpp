/*
 * Sends HTTP requests through Qt and gives back the status code and body, either to a handler
 * later or to a caller that waits. Both ways begin with StartRequest and end in Finish, which also
 * disposes of the reply. The last two functions put server addresses into a uniform shape.
 */
#include "HttpExchange.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace {

// One manager per thread that sends; it lives as long as the thread's event loop can deliver.
QNetworkAccessManager& SharedManager() {
  thread_local QPointer<QNetworkAccessManager> manager;
  if (manager.isNull()) {
    // A QObject's parent must live in its own thread, so the application can own only the main
    // thread's manager.
    QObject* owner =
        QThread::currentThread() == QCoreApplication::instance()->thread() ? QCoreApplication::instance() : nullptr;
    manager = new QNetworkAccessManager(owner);
  }
  return *manager;
}

}  // namespace

QNetworkReply* StartRequest(const HttpRequest& request) {
  // Null tells both senders that nothing was sent; they then answer with a default HttpReply.
  if (!request.url.isValid() || request.url.host().isEmpty()) return nullptr;
  QNetworkRequest sent(request.url);
  sent.setTransferTimeout(request.timeoutMs);
  for (const auto& [name, value] : request.headers) sent.setRawHeader(name, value);
  // A body without a declared type goes out as a form, as the platform's loader sends it.
  if (!request.body.isEmpty() && !sent.hasRawHeader("Content-Type")) {
    sent.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
  }
  return SharedManager().sendCustomRequest(sent, request.method, request.body);
}

HttpReply FinishedReply(QNetworkReply* reply) {
  HttpReply answer;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // Without a status no HTTP answer arrived, and the reply stays at its defaults; an error status
  // such as 404 still brings its body.
  if (status.isValid()) {
    answer.statusCode = status.toInt();
    answer.data = reply->readAll();
  }
  return answer;
}

namespace {

HttpReply Finish(QNetworkReply* reply) {
  const HttpReply answer = FinishedReply(reply);
  // Deferred because this can run inside the reply's own finished signal.
  reply->deleteLater();
  return answer;
}

}  // namespace

void SendRequest(const HttpRequest& request, HttpReplyHandler handler) {
  QNetworkReply* reply = StartRequest(request);
  if (reply == nullptr) {
    // Even this failure reaches the handler on a later event loop turn, never from within
    // SendRequest.
    QTimer::singleShot(0, QCoreApplication::instance(), [handler] {
      if (handler) handler(HttpReply{});
    });
    return;
  }
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, handler] {
    const HttpReply answer = Finish(reply);
    if (handler) handler(answer);
  });
}

HttpReply SendRequestAndWait(const HttpRequest& request) {
  QNetworkReply* reply = StartRequest(request);
  if (reply == nullptr) return HttpReply{};
  // A reply already finished won't signal again, and the loop would then never quit.
  if (!reply->isFinished()) {
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  return Finish(reply);
}

QString WithScheme(const QString& address) {
  return address.contains(QStringLiteral("://")) ? address : QStringLiteral("http://") + address;
}

QString ServerBase(const std::string& server) {
  QString address = WithScheme(QString::fromStdString(server));
  const qsizetype hostStart = address.indexOf(QStringLiteral("://")) + 3;
  while (address.size() > hostStart && address.endsWith('/')) address.chop(1);
  return address;
}
