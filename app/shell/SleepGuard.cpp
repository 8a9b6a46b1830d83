/*
 * Holds off idle sleep through one of two D-Bus services and logs sleep and wake. Take tries the
 * session's screen saver first and logind second, and records in m_Holder which one granted the
 * request. Release depends on that record, because the first is undone by a call with the cookie
 * and the second by closing a descriptor.
 */
#include "SleepGuard.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

#include "ShellLog.h"

namespace {

constexpr int kCallTimeoutMs = 3000;
// logind hands out a descriptor and no number, so this fixed non-zero value tells the caller that
// a lock is held.
constexpr uint32_t kLogindIdentifier = 1;

}  // namespace

bool SleepGuard::BusAvailable() {
  return QDBusConnection::sessionBus().isConnected() || QDBusConnection::systemBus().isConnected();
}

uint32_t SleepGuard::Take(const QString& reason) {
  QDBusConnection session = QDBusConnection::sessionBus();
  if (session.isConnected()) {
    QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                         session);
    saver.setTimeout(kCallTimeoutMs);
    const QDBusReply<uint32_t> cookie = saver.call("Inhibit", QStringLiteral("MirendaleRecovery"), reason);
    // A cookie of 0 would read as failure to the caller, so it counts as a refusal and logind is
    // tried next.
    if (cookie.isValid() && cookie.value() != 0) {
      m_Holder = Holder::ScreenSaver;
      return cookie.value();
    }
  }
  QDBusConnection system = QDBusConnection::systemBus();
  if (system.isConnected()) {
    QDBusInterface logind("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", system);
    logind.setTimeout(kCallTimeoutMs);
    const QDBusReply<QDBusUnixFileDescriptor> lock =
        logind.call("Inhibit", QStringLiteral("idle"), QStringLiteral("MirendaleRecovery"), reason, QStringLiteral("block"));
    if (lock.isValid() && lock.value().isValid()) {
      // The inhibition lasts only while this descriptor stays open, so the member has to keep it.
      m_LogindLock = lock.value();
      m_Holder = Holder::Logind;
      return kLogindIdentifier;
    }
  }
  return 0;
}

void SleepGuard::Release(uint32_t identifier) {
  if (m_Holder == Holder::ScreenSaver) {
    QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                         QDBusConnection::sessionBus());
    saver.setTimeout(kCallTimeoutMs);
    // NoBlock sends the request without waiting for an answer.
    saver.call(QDBus::NoBlock, "UnInhibit", identifier);
  }
  // logind drops the inhibition when its descriptor closes.
  m_LogindLock = QDBusUnixFileDescriptor();
  m_Holder = Holder::None;
}

bool SleepGuard::SubscribeSleepNotes() {
  QDBusConnection system = QDBusConnection::systemBus();
  if (!system.isConnected()) return false;
  return system.connect("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                        "PrepareForSleep", this, SLOT(PrepareForSleep(bool)));
}

void SleepGuard::PrepareForSleep(bool sleeping) { NSLog(sleeping ? "【日志】【系统休眠】" : "【日志】【系统唤醒】"); }
