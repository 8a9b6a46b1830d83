#include "DescriptorRoom.h"
#include "NSXPCListener.h"
#include "PartFilesInFlight.h"
#include "PictureReader.h"
#include "ServiceConnectionObject.h"
#include "ServiceDelegate.h"
#include "ServiceLogFile.h"
#include "XPCBeforeExit.h"
#include "XPCEndSignals.h"

#include <chrono>
#include <memory>

int main() {
  // Reads, saves and the readers started ahead of their pictures share the open-file limit: all the
  // room the system grants (the spares are kept only well within it).
  RaiseOpenFileLimit();
  xpcEndOnSignals();
  KeepServiceOutputOffReadDevices();
  // Ending with its starter or by a signal leaves no part of a save in the user's folder, however
  // slow the disk the save reads.
  xpcAddBeforeExit([] { RemovePartFilesInFlight(std::chrono::seconds(2)); });
  // Found pictures are judged by readers started ahead of them.
  KeepPictureReadersReady();
  auto delegate = std::make_shared<ServiceDelegate>(makeServiceConnectionObject);
  NSXPCListener& listener = NSXPCListener::serviceListener();
  listener.setDelegate(delegate);
  listener.resume();
  // Reached only when no listening socket was handed over: the service was not started by a client.
  return 1;
}
