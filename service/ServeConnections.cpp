#include "ServeConnections.h"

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

int ServeConnections(bool readersAhead) {
  xpcEndOnSignals();
  KeepServiceOutputOffReadDevices();
  // Ending with its starter or by a signal leaves no part of a save in the user's folder, however
  // slow the disk the save reads.
  xpcAddBeforeExit([] { RemovePartFilesInFlight(std::chrono::seconds(2)); });
  if (readersAhead) KeepPictureReadersReady();
  auto delegate = std::make_shared<ServiceDelegate>(makeServiceConnectionObject);
  NSXPCListener& listener = NSXPCListener::serviceListener();
  listener.setDelegate(delegate);
  listener.resume();
  // Reached only when no listening socket was handed over: the service was not started by a client.
  return 1;
}
