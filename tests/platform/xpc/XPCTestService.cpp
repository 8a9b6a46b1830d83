// The service executable started on demand by the connection tests.
#include "XPCTestObject.h"

int main() {
  NSXPCListener& listener = NSXPCListener::serviceListener();
  listener.setDelegate(std::make_shared<XPCTestDelegate>());
  listener.resume();
  return 1;
}
