#pragma once

// One HTTP request and its answer over the application's shared network access manager. The
// answer is the server's body whatever its status, or none when no answer came (no network, a
// host that does not resolve, a time-out, an address that is no URL).

#include <QByteArray>
#include <QNetworkReply>
#include <QList>
#include <QPair>
#include <QUrl>
#include <functional>
#include <optional>
#include <string>

// The platform's own time-out of a request that names none.
constexpr int kDefaultRequestTimeoutMs = 60000;

struct HttpRequest {
  QUrl url;
  QByteArray method = "GET";
  QByteArray body;
  // Header lines in the order they are set.
  QList<QPair<QByteArray, QByteArray>> headers;
  int timeoutMs = kDefaultRequestTimeoutMs;
};

struct HttpReply {
  std::optional<QByteArray> data;
  int statusCode = 0;
};

using HttpReplyHandler = std::function<void(const HttpReply&)>;

// Sends the request and returns at once; the handler runs later on the calling thread's event loop.
void SendRequest(const HttpRequest& request, HttpReplyHandler handler);
// Sends the request and waits for its answer or its time-out (user input stays blocked meanwhile).
HttpReply SendRequestAndWait(const HttpRequest& request);

// Starts the request and hands out its reply, for callers that follow the body as it arrives.
// The caller owns the reply. Null when the address is no URL.
QNetworkReply* StartRequest(const HttpRequest& request);
// The answer of a finished reply, as the handlers above receive it.
HttpReply FinishedReply(QNetworkReply* reply);

// "http://<address>" for a bare host; an address that names its scheme stays as it is.
QString WithScheme(const QString& address);

// A server's address with its scheme and without trailing slashes, to which a path is added: the
// scheme's own slashes stay, so an address without a host ("http://") stays one, which no
// request is sent to.
QString ServerBase(const std::string& server);
