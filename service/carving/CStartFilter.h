#pragma once

#include "CSignStartTable.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

// Runs the start table over a window's positions on a few threads of its own, a slice at a
// time, so that the sweep only walks the positions that pass while the rest of the window is
// still being filtered. The table is only read; the handlers never leave the sweep's thread.
// With no worker every slice is filtered on the thread that asks for it.
class CStartFilter {
 public:
  // Positions of one slice: small enough that the sweep starts walking early and that pause and
  // stop are looked at often, large enough that handing a slice over costs nothing.
  static constexpr uint32_t kPositionsPerSlice = 1024;

  explicit CStartFilter(unsigned workers);
  ~CStartFilter();
  CStartFilter(const CStartFilter&) = delete;
  CStartFilter& operator=(const CStartFilter&) = delete;

  // A few threads, leaving one processor to the sweep: none on a single processor.
  static unsigned DefaultWorkers();
  unsigned Workers() const { return static_cast<unsigned>(m_Threads.size()); }

  // Filters `count` positions `step` bytes apart from `bytes`; each position's kScanProbeBytes
  // bytes must stay readable and unchanged until End. One window at a time.
  void Begin(const CSignStartTable& table, const uint8_t* bytes, uint32_t count, uint32_t step);
  size_t Slices() const { return m_Slices; }
  // Distances from `bytes` of the slice's positions that may start a file, ascending; waits for
  // the slice (or filters it here when no worker has taken it yet).
  std::span<const uint32_t> Slice(size_t slice);
  // Returns once no thread looks at the window any longer; slices nobody began are dropped.
  void End();

 private:
  void Work();
  void Run(size_t slice);

  std::vector<std::thread> m_Threads;
  std::mutex m_Lock;
  std::condition_variable m_WorkReady;  // a window begun, or the end
  std::condition_variable m_SliceDone;  // a slice filtered, or a worker idle
  bool m_Quit = false;
  uint64_t m_Window = 0;  // counts Begin calls: a worker takes part once per window
  // The window being filtered; written by Begin only while no worker is busy.
  const CSignStartTable* m_Table = nullptr;
  const uint8_t* m_Bytes = nullptr;
  uint32_t m_Count = 0;
  uint32_t m_Step = 0;
  size_t m_Slices = 0;
  size_t m_NextSlice = 0;  // the first slice nobody took yet
  unsigned m_Busy = 0;     // workers inside the window
  std::vector<std::vector<uint32_t>> m_Passed;
  std::vector<uint8_t> m_Done;
};
