#pragma once

#include "CSignStartTable.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The start table run over a window while the window is read: each part of it as soon as its
// bytes are in, on the thread that read them (they are still in that processor's cache). The
// sweep then walks only the positions that passed; positions whose probe runs over a part's end,
// and parts that were never read this way, are left to it.
class CWindowPrefilter {
 public:
  struct Part {
    bool ready = false;  // filtered: [begin, end) and passed hold
    uint32_t begin = 0;  // position numbers of the window this part looked at
    uint32_t end = 0;
    std::vector<uint32_t> passed;  // distances from the first position that may start a file, ascending
  };

  // Before the window at `first` (absolute offset of its first position, `firstInWindow` bytes into
  // the window) is read: positions `step` apart, window `windowBytes`, parts `partBytes`.
  void Prepare(const CSignStartTable& table, int64_t first, uint32_t firstInWindow, uint32_t step, size_t windowBytes,
               size_t partBytes);
  // On a reading thread: the part [from, from + len) of `window` is in. Touches that part only.
  void Arrived(const uint8_t* window, size_t from, size_t len);
  // The parts when this prefilter was prepared for the window whose first position is `first`
  // with this step (null otherwise). Read only after the window's read was collected.
  const std::vector<Part>* PartsFor(int64_t first, uint32_t step) const;
  void Forget() { m_Table = nullptr; }

 private:
  const CSignStartTable* m_Table = nullptr;
  int64_t m_First = 0;
  uint32_t m_FirstInWindow = 0;
  uint32_t m_Step = 0;
  size_t m_PartBytes = 0;
  std::vector<Part> m_Parts;
};
