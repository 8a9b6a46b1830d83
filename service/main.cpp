#include "DescriptorRoom.h"
#include "ServeConnections.h"

int main() {
  // Reads, saves and the readers started ahead of their pictures share the open-file limit: all the
  // room the system grants (the spares are kept only well within it).
  RaiseOpenFileLimit();
  // Found pictures are judged by readers started ahead of them.
  return ServeConnections(true);
}
