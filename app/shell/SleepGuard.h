#pragma once

// The display-sleep assertion and the sleep and wake notes over D-Bus: the desktop's
// screen-saver inhibitor on the session bus, else logind's idle inhibitor on the system bus;
// logind's PrepareForSleep signal for the notes.

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <cstdint>

class SleepGuard : public QObject {
  Q_OBJECT

 public:
  // Whether a session or a system bus can be reached at all.
  static bool BusAvailable();
  // A non-zero identifier of the held inhibition, 0 when none could be taken.
  uint32_t Take(const QString& reason);
  void Release(uint32_t identifier);
  // Logs the system's sleep and wake; false when there is no system bus to listen on.
  bool SubscribeSleepNotes();

 private slots:
  void PrepareForSleep(bool sleeping);

 private:
  enum class Holder { None, ScreenSaver, Logind };
  Holder m_Holder = Holder::None;
  QDBusUnixFileDescriptor m_LogindLock;
};
