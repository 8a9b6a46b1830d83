#include "XPCSender.h"

XPCWriteResult XPCSender::send(const XPCMessage& message) {
  std::lock_guard lock(sendMutex_);
  XPCWriteResult result = writeXPCFrame(socket_.fd(), message);
  if (result == XPCWriteResult::failed) socket_.shutdownBoth();
  return result;
}
