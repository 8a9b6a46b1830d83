/*
 * Writes frames one at a time under a mutex and shuts the socket down once a write fails.
 */
#include "XPCSender.h"

XPCWriteResult XPCSender::send(const XPCMessage& message, const XPCRoomWait& roomWait) {
  std::lock_guard lock(sendMutex_);
  XPCWriteResult result = writeXPCFrame(socket_.fd(), message, roomWait);
  if (result == XPCWriteResult::failed) socket_.shutdownBoth();
  return result;
}
