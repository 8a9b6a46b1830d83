#pragma once
// Whether an allocation failed in this process: under the reader's address-space ceiling that is
// a picture too large for it, not a damaged one. The program's own malloc family (over the C
// library's) notes it, whoever asked: Qt, a picture library or our code.

bool AllocationFailed();

// A fault or an abort after a failed allocation (a library that used the null it got, a
// std::bad_alloc no one caught) is the same want of memory: the process then exits with `code`.
void ExitWithCodeOnFaultAfterFailedAllocation(int code);
