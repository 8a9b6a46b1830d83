#include "XPCBeforeExit.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

namespace {

std::array<std::atomic<void (*)()>, 4> gBeforeExit{};
std::atomic<size_t> gBeforeExitAdded{0};

}  // namespace

void xpcAddBeforeExit(void (*beforeExit)()) {
  const size_t slot = gBeforeExitAdded.fetch_add(1);
  if (slot < gBeforeExit.size()) gBeforeExit[slot] = beforeExit;
}

void xpcRunBeforeExit() {
  // Two ends may come together (a signal as the starter ends): the steps run once.
  static std::once_flag once;
  std::call_once(once, [] {
    for (const auto& added : gBeforeExit)
      if (void (*beforeExit)() = added.load()) beforeExit();
  });
}
