#include "ServeConnections.h"

// Found pictures are judged by readers started ahead of them.
int main() { return ServeConnections(true); }
