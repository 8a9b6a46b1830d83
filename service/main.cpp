#include "NSXPCListener.h"
#include "ServiceConnectionObject.h"
#include "ServiceDelegate.h"
#include "ServiceLogFile.h"

#include <memory>

int main() {
  KeepServiceOutputOffReadDevices();
  auto delegate = std::make_shared<ServiceDelegate>(makeServiceConnectionObject);
  NSXPCListener& listener = NSXPCListener::serviceListener();
  listener.setDelegate(delegate);
  listener.resume();
  // Reached only when no listening socket was handed over: the service was not started by a client.
  return 1;
}
