#pragma once

namespace foundation {

// Ends the process by `signal`, as its default action would, so that whoever waits for it sees
// the signal it ended by; from a thread, never from a signal handler. Ends it with 128 + `signal`
// should the signal not end it.
[[noreturn]] void EndBySignal(int signal);

}  // namespace foundation
