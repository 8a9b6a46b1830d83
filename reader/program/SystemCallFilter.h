#pragma once
// The reader's system-call filter, put on last: it keeps what a decode needs (reads and writes on
// the descriptors it has, memory, threads of its own, time, its end) and answers everything else
// EPERM, so a library that tries to open a file fails cleanly rather than being killed. It can
// open no file, make no socket, start no process and change no rights.

bool PutOnSystemCallFilter();
