/*
 * Filters the scan positions of a window through a CSignStartTable, sharing the work between
 * worker threads and the caller. Begin cuts the positions into slices, workers and Slice take them
 * by raising m_NextSlice, and Run writes each slice's passing offsets into its own vector. m_Lock
 * guards the counters and done marks, while Run works without it. One thread should call Begin,
 * Slice and End in that order, and the table and bytes must stay unchanged until End returns.
 */
#include "CStartFilter.h"

#include <algorithm>

namespace {
constexpr unsigned kMostWorkers = 4;
constexpr uint32_t kPrefetchSteps = 16;
constexpr uint32_t kCacheLine = 64;
}  // namespace

CStartFilter::CStartFilter(unsigned workers) {
  m_Threads.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) m_Threads.emplace_back([this] { Work(); });
}

CStartFilter::~CStartFilter() {
  End();
  {
    const std::lock_guard<std::mutex> hold(m_Lock);
    m_Quit = true;
  }
  m_WorkReady.notify_all();
  for (std::thread& thread : m_Threads) thread.join();
}

unsigned CStartFilter::DefaultWorkers() {
  const unsigned processors = std::thread::hardware_concurrency();
  // One processor is left for the calling thread; 0 workers, also the answer when the count is
  // unknown, leaves all slices to Slice.
  return processors > 1 ? std::min(kMostWorkers, processors - 1) : 0;
}

void CStartFilter::Begin(const CSignStartTable& table, const uint8_t* bytes, uint32_t count, uint32_t step) {
  // Workers read the table, bytes and counts without the lock, so the last window has to be
  // finished before these change.
  End();
  {
    const std::lock_guard<std::mutex> hold(m_Lock);
    m_Table = &table;
    m_Bytes = bytes;
    m_Count = bytes != nullptr && step > 0 ? count : 0;
    m_Step = step;
    m_Slices = (m_Count + kPositionsPerSlice - 1) / kPositionsPerSlice;
    m_NextSlice = 0;
    // Only ever grows, so that the vectors keep their memory from window to window.
    if (m_Passed.size() < m_Slices) m_Passed.resize(m_Slices);
    m_Done.assign(m_Slices, 0);
    ++m_Window;
  }
  // A single slice is left to the caller without waking anyone.
  if (m_Slices > 1) m_WorkReady.notify_all();
}

std::span<const uint32_t> CStartFilter::Slice(size_t slice) {
  if (slice >= m_Slices) return {};
  std::unique_lock<std::mutex> hold(m_Lock);
  // Slices are taken in order: one not taken yet is filtered here rather than waited for, so a
  // busy machine that keeps the workers waiting never holds the sweep back.
  while (m_Done[slice] == 0) {
    if (m_NextSlice <= slice) {
      // Asked for slice 2 while m_NextSlice is 1, the caller filters slice 1, then takes 2 unless
      // a worker got it first, in which case it waits.
      const size_t mine = m_NextSlice++;
      hold.unlock();
      Run(mine);
      hold.lock();
      m_Done[mine] = 1;
    } else {
      m_SliceDone.wait(hold);
    }
  }
  return m_Passed[slice];
}

void CStartFilter::End() {
  std::unique_lock<std::mutex> hold(m_Lock);
  // Leaves nothing to take, so each worker stops after the slice it is on. Slices not filtered by
  // now never will be, so Slice must not ask for them afterwards.
  m_NextSlice = m_Slices;
  m_SliceDone.wait(hold, [this] { return m_Busy == 0; });
  m_Bytes = nullptr;
}

void CStartFilter::Work() {
  std::unique_lock<std::mutex> hold(m_Lock);
  uint64_t seen = 0;
  for (;;) {
    // Comparing window numbers rather than relying on the wake-up means that a worker busy during
    // Begin still sees the new window.
    m_WorkReady.wait(hold, [&] { return m_Quit || m_Window != seen; });
    if (m_Quit) return;
    seen = m_Window;
    ++m_Busy;
    while (m_NextSlice < m_Slices) {
      const size_t mine = m_NextSlice++;
      hold.unlock();
      Run(mine);
      hold.lock();
      m_Done[mine] = 1;
      m_SliceDone.notify_all();
    }
    --m_Busy;
    m_SliceDone.notify_all();
  }
}

void CStartFilter::Run(size_t slice) {
  std::vector<uint32_t>& passed = m_Passed[slice];
  passed.clear();
  const auto first = static_cast<uint32_t>(slice * kPositionsPerSlice);
  const uint32_t end = std::min(m_Count, first + kPositionsPerSlice);
  const uint32_t reach = m_Table->Reach();
  for (uint32_t i = first; i < end; ++i) {
    const uint32_t at = i * m_Step;
    // The few cache lines of a step the table looks at, fetched early: it never waits for memory.
    if (i + kPrefetchSteps < m_Count) {
      const uint8_t* ahead = m_Bytes + at + kPrefetchSteps * m_Step;
      for (uint32_t line = 0; line < reach; line += kCacheLine) __builtin_prefetch(ahead + line);
    }
    // MayStart may read a whole probe, so the buffer must reach kScanProbeBytes past the start of
    // the last position.
    if (m_Table->MayStart(m_Bytes + at)) passed.push_back(at);
  }
}
