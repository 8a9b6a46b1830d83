#pragma once

// Calls off, from another thread, a connection attempt that waits: for the service's greeting,
// for a busy service, for the lock under which another client starts the service. Once called
// off it stays so.
class XPCConnectAbort {
 public:
  XPCConnectAbort();
  ~XPCConnectAbort();
  XPCConnectAbort(const XPCConnectAbort&) = delete;
  XPCConnectAbort& operator=(const XPCConnectAbort&) = delete;

  void callOff();

  enum class Wait { ready, timedOut, calledOff };
  // Waits up to `timeoutMs` for `fd` to have something to read (end of stream included); a
  // negative `fd` waits for the time or the call only.
  Wait waitReadable(int fd, int timeoutMs) const;

 private:
  int event_;
};
