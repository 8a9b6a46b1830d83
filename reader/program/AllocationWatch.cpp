#include "AllocationWatch.h"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <exception>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
}

namespace {

std::atomic<bool> failed{false};

// Notes a failure of an allocation of some bytes (a free by realloc to 0 answers null too).
void* Noted(void* block, size_t size) {
  if (block == nullptr && size != 0) failed.store(true, std::memory_order_relaxed);
  return block;
}

}  // namespace

bool AllocationFailed() { return failed.load(std::memory_order_relaxed); }

namespace {

std::atomic<int> faultExit{0};

void OnFault(int signal) {
  if (AllocationFailed()) _exit(faultExit.load(std::memory_order_relaxed));
  // Any other fault ends the process by its signal, as it would have.
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

void ExitWithCodeOnFaultAfterFailedAllocation(int code) {
  faultExit.store(code, std::memory_order_relaxed);
  struct sigaction action {};
  action.sa_handler = OnFault;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (const int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) sigaction(signal, &action, nullptr);
  std::set_terminate([] {
    if (AllocationFailed()) _exit(faultExit.load(std::memory_order_relaxed));
    std::abort();
  });
}

// Defined in the executable, these stand in for the C library's in every library the program
// loads; free and malloc_usable_size stay the C library's, which these blocks are.
extern "C" {

void* malloc(size_t size) { return Noted(__libc_malloc(size), size); }

void* calloc(size_t count, size_t size) {
  // An overflowing product, which the C library refuses, is a size too large too.
  return Noted(__libc_calloc(count, size), count != 0 && size != 0 ? 1 : 0);
}

void* realloc(void* block, size_t size) { return Noted(__libc_realloc(block, size), size); }

void* memalign(size_t alignment, size_t size) { return Noted(__libc_memalign(alignment, size), size); }

void* aligned_alloc(size_t alignment, size_t size) { return Noted(__libc_memalign(alignment, size), size); }

void* valloc(size_t size) { return Noted(__libc_valloc(size), size); }

void* pvalloc(size_t size) { return Noted(__libc_pvalloc(size), size); }

int posix_memalign(void** into, size_t alignment, size_t size) {
  // The C library's own checks of the alignment, which its memalign does not make.
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0) return EINVAL;
  void* block = Noted(__libc_memalign(alignment, size), size);
  if (block == nullptr && size != 0) return ENOMEM;
  *into = block;
  return 0;
}

// A renderer with an allocator of its own (Qt PDF's) maps its memory straight from the kernel: a
// mapping refused for want of memory is a failed allocation too.
void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  void* const mapped = reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
  if (mapped == reinterpret_cast<void*>(-1) && errno == ENOMEM) failed.store(true, std::memory_order_relaxed);
  return mapped;
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  return mmap(address, length, protection, flags, fd, offset);
}

}  // extern "C"
