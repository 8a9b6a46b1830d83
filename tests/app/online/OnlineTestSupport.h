#pragma once

// One Qt application per test program (offscreen, private per-user folders, the source tree's
// resources), and the settings of the online services pointed at a loopback server.

#include <QApplication>
#include <string>

#include "../shell/ShellGuiSupport.h"
#include "HttpExchange.h"
#include "LoopbackHttpServer.h"
#include "OnlineSettings.h"

// The same address for every server of both editions.
inline OnlineSettings SettingsFor(const QString& address) {
  OnlineSettings settings;
  const std::string server = address.toStdString();
  settings.StatisticsServer = settings.InternationalStatisticsServer = server;
  settings.EventServer = server;
  settings.FeedbackServer = server;
  settings.UpdateServer = settings.InternationalUpdateServer = server;
  settings.DownloadServer = settings.InternationalDownloadServer = server;
  settings.UploadPublicKey = "pubkey1234567";
  settings.PayloadKey = "0123456789abcdef";
  settings.FeedbackSecret = "0123456789abcdef0123456789abcdef";
  settings.EventAppId = 5;
  return settings;
}

// An address where nothing listens.
inline const char* kDeadAddress = "http://127.0.0.1:9";

// The first request of a process loads the network stack; tests with short time-outs start after it.
inline void WarmUpNetwork() {
  LoopbackHttpServer server;
  bool answered = false;
  HttpRequest request;
  request.url = QUrl(server.address() + "/");
  SendRequest(request, [&answered](const HttpReply&) { answered = true; });
  WaitUntil([&] { return answered; }, 10000);
}

#include <QAbstractButton>
#include <QMessageBox>
#include <optional>

// The informative text of the alert shown over the widget's window, after pressing its first
// button; nullopt when no alert shows within the time.
inline std::optional<QString> DismissAlert(QWidget* window, int milliseconds = 3000) {
  QMessageBox* shown = nullptr;
  WaitUntil(
      [&] {
        for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
          if (box->isVisible()) shown = box;
        }
        return shown != nullptr;
      },
      milliseconds);
  if (shown == nullptr) return std::nullopt;
  const QString text = shown->informativeText();
  shown->buttons().value(0)->click();
  QApplication::processEvents();
  return text;
}
