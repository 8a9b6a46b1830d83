#pragma once
// The service's life after its start: its end on a signal or with its starter (the part files of
// its saves removed first), then its connections served until it ends.

// Serves the connections of the listening socket a client handed over; returns only when none was
// (the service was not started by a client). `readersAhead`: found pictures are judged by readers
// started ahead of them (the product's service; a benchmark's service that judges in its own
// process starts none).
int ServeConnections(bool readersAhead);
